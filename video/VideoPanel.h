#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>

class SpaceFx;

// Paints what the projector shows into area: black, then the projected area of the universe's
// video image stretched over it at the grand master's opacity. Black alone without a universe or
// before the first frame.
void paintProjection (juce::Graphics& g, juce::Rectangle<int> area, SpaceFx* engine);
// The same, the image copied into copy (kept from one paint to the next, so a frame of the same
// size costs no new image).
void paintProjection (juce::Graphics& g, juce::Rectangle<int> area, SpaceFx* engine, juce::Image& copy);

// The projector window's content: paintProjection over the whole panel, drawn through an OpenGL
// context of its own. A press anywhere calls the toggle its window gives it (normal window or
// full screen).
class VideoPanel : public juce::Component
{
public:
    explicit VideoPanel (std::function<void()> toggleFullScreen = {});
    ~VideoPanel() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;

    // Paints so far and the time they took in all, in ms (the OpenGL context paints on its own
    // thread, holding the message thread's lock).
    int paints() const { return paintCount.load(); }
    double paintingMs() const { return paintTotalMs.load(); }

private:
    std::function<void()> toggle;
    juce::Image frame;
    std::atomic<int> paintCount { 0 };
    std::atomic<double> paintTotalMs { 0.0 };
    juce::OpenGLContext context;
};
