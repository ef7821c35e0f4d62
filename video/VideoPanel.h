#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>

class SpaceFx;

// What the projector shows of the video image, read from the universe: the projected area (x, y,
// w, h, fractions of the video image) and the grand master. None without a universe.
struct ProjectorView
{
    bool hasUniverse = false;
    float area[4] {};
    float grandMaster = 0.0f;
};
// Message thread.
ProjectorView projectionOf (SpaceFx* engine);

// Paints what the projector shows into bounds: black, then the projected area of the latest video
// image stretched over it at the grand master's opacity. Black alone without a universe or before
// the first frame. The image is copied into copy under the frame lock and drawn unlocked (keep copy
// from one paint to the next and a frame of the same size costs no new image).
void paintProjection (juce::Graphics& g, juce::Rectangle<int> bounds, const ProjectorView& projection, juce::Image& copy);
// The same for the engine's universe, on the message thread.
void paintProjection (juce::Graphics& g, juce::Rectangle<int> bounds, SpaceFx* engine);

// The projector window's content: paintProjection over the whole panel, drawn straight into the
// panel by an OpenGL context of its own (on the context's thread, without the message thread's
// lock), or by JUCE's own renderer where the display has no OpenGL. refresh (message thread) reads
// the projection anew and draws the latest frame. A press anywhere calls the toggle its window gives
// it (normal window or full screen).
class VideoPanel : public juce::Component, private juce::OpenGLRenderer
{
public:
    explicit VideoPanel (std::function<void()> toggleFullScreen = {});
    ~VideoPanel() override;

    void refresh();
    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // Refreshes asked for so far (message thread).
    int refreshes() const { return refreshCount; }
    // Frames drawn so far (refreshes, and whatever the window system asked for) and the time they
    // took in all, in ms.
    int paints() const { return paintCount.load(); }
    double paintingMs() const { return paintTotalMs.load(); }

private:
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override;
    void openGLContextClosing() override {}

    std::function<void()> toggle;
    juce::CriticalSection projectionLock;
    ProjectorView projection;
    std::atomic<int> width { 0 }, height { 0 };
    juce::Image frame;
    int refreshCount = 0;
    std::atomic<int> paintCount { 0 };
    std::atomic<double> paintTotalMs { 0.0 };
    juce::OpenGLContext context;
};
