#pragma once

#include "video/FxShape.h"

class SpaceFx;

// The projected-area marker every scene ends with: never drawn, never saved. Its box is the part
// of the video image the projector shows, the projected area of the engine's universe: it takes the
// area when made, and a change of its box goes back into the universe, which then saves its
// configuration. Message thread.
class FxVideo : public FxShape
{
public:
    static constexpr const char* tag = "FxVideo";

    explicit FxVideo (SpaceFx* engine = nullptr);
    // A stored marker: its content is not read (the universe's area counts).
    FxVideo (const juce::XmlElement&, SpaceFx* engine);

    // Copies the universe's area into area and the tree; nothing without a universe.
    void initialise();
    std::unique_ptr<FxShape> clone() const override;
    void drawShape (juce::Graphics&, bool) override {}
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& property) override;

    float area[4] { 0.0f, 0.0f, 1.0f, 1.0f };   // x, y, w, h
    SpaceFx* const engine;
};
