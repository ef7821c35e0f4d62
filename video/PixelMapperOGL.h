#pragma once

#include "video/FxFrames.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <memory>
#include <vector>

// Renders the engine's frames with OpenGL: a context on a hidden one-pixel window of its own ("FX
// renderer", off screen) draws, at the engine's refresh rate, each target into an OpenGL image and
// reads it back into the grab images. Needs a display. The bundles render with FxSoftwareRenderer,
// which needs no window (bench/PixelMapperBench.cpp compares the two); this one stays for that
// comparison and its test.
class PixelMapperOGL : public FxRenderer, private juce::OpenGLRenderer
{
public:
    explicit PixelMapperOGL (SpaceFx& engine);
    ~PixelMapperOGL() override;

    // Message thread: the window and the context are set up and taken down there.
    void start() override;
    void stop() override;
    // Whether start put the window on the desktop (it cannot without a message loop or a display
    // that JUCE reached).
    bool hasWindow() const { return rendererComponent != nullptr; }

    // Frames drawn so far (the render thread counts them).
    int framesRendered() const { return frames.load(); }
    // What the last frame cost the render thread (both targets drawn and read back), in ms.
    double lastFrameMs() const { return frameCostMs.load(); }

private:
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override;
    void openGLContextClosing() override;
    // Reads the bound frame buffer back into the target's grab image, using the size its buffer
    // was made for.
    void grabFrame (int target);

    SpaceFx& engine;
    juce::OpenGLContext context;
    std::unique_ptr<juce::Component> rendererComponent;
    FxFramePacing pacing;
    juce::Image targets[2];
    std::vector<juce::uint8> pixels[2];
    juce::Point<int> lastSize[2];
    std::atomic<int> frames { 0 };
    std::atomic<double> frameCostMs { 0.0 };
};
