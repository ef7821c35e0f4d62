#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

// What a bar slider's picture depends on besides its position.
struct SliderLook
{
    int w = 0, h = 0;
    bool vertical = true, disabled = false, selected = false;
    juce::uint32 complement = 0, darker = 0; // the groove's colour and the outline of an unselected slider

    bool operator== (const SliderLook&) const = default;
};

// Draws the whole picture of a bar slider at position x (0..1) with its paths and gradients: the
// groove, the bar from the bottom (vertical) or the left end up to the thumb, the thumb, the outline.
void drawSliderPicture (juce::Graphics&, const SliderLook&, float x);

// The rows (columns when horizontal) of a bar slider's picture that change with its position: the
// thumb and the bar's rounded end. Outside them the picture is the bare groove on one side and the
// groove with a bar of full length on the other.
juce::Rectangle<int> sliderPositionBand (const SliderLook&, float x);

// The pictures bar sliders are put together from, shared by every slider alive: per look, the bare
// groove and the groove with a full bar, each kept as plain fills where it has long runs of one
// colour (a fader's groove and bar are uniform across); and the position bands drawn last, which
// faders moved together reuse.
class SliderPictures
{
public:
    static std::shared_ptr<SliderPictures> shared();

    // Paints look's picture outside band (which sliderPositionBand gave for the position).
    void paintOutsideBand (juce::Graphics&, const SliderLook&, juce::Rectangle<int> band);
    // Draws the band of look at position x into picture, which has the look's size.
    void drawBand (juce::Image& picture, const SliderLook&, float x);

    // A picture as rectangles of one colour where its rows have few runs, and regions copied from
    // it elsewhere.
    struct Pieces
    {
        struct Piece
        {
            juce::Rectangle<int> area;
            juce::Colour colour;
            bool copied;            // from the picture rather than filled with the colour
        };
        juce::Image picture;
        std::vector<Piece> pieces;
    };
    static Pieces piecesOf (const juce::Image& picture);

private:
    struct Look
    {
        SliderLook look;
        Pieces bare, full;
    };
    struct Band
    {
        SliderLook look;
        float x;
        juce::Rectangle<int> area;
        juce::Image pixels;
    };

    const Look& layersFor (const SliderLook&);

    std::vector<Look> looks;  // the most recent last
    std::vector<Band> bands;  // the most recent last
};
