#include "video/PixelMapperOGL.h"

#include "gui/JuceDisplay.h"
#include "video/SpaceFx.h"
#include "video/X11Desktop.h"

using namespace juce::gl;

PixelMapperOGL::PixelMapperOGL (SpaceFx& e) : engine (e) {}

PixelMapperOGL::~PixelMapperOGL()
{
    stop();
}

void PixelMapperOGL::start()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (rendererComponent != nullptr)
        return;
    // JUCE reaches the display once, when the desktop is first made: where DISPLAY names a server
    // that could not be reached then (gone, refusing, not yet up) JUCE has no connection and lists
    // no screen, and a context attached there would choose its visual on no display at all.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;
    // A server without OpenGL: JUCE's context finds no visual there and its render thread would
    // make a context from none.
    readyJuceDisplayForWindows();
    if (! displayOffersOpenGL())
        return;
    auto label = std::make_unique<juce::Label> ("FX renderer", juce::String());
    label->setVisible (true);
    // A window of its own placed by us (override-redirect): a window manager would otherwise take
    // it for a new application window and give it the keyboard, away from the host.
    label->addToDesktop (juce::ComponentPeer::windowIsSemiTransparent | juce::ComponentPeer::windowIsTemporary);
    label->setBounds (-200, -200, 1, 1);
    rendererComponent = std::move (label);
    context.setComponentPaintingEnabled (false);
    context.setContinuousRepainting (true);
    context.setRenderer (this);
    context.attachTo (*rendererComponent);
}

void PixelMapperOGL::stop()
{
    if (rendererComponent == nullptr)
        return;
    JUCE_ASSERT_MESSAGE_THREAD
    context.detach();
    rendererComponent = nullptr;
}

void PixelMapperOGL::openGLContextClosing()
{
    for (auto& t : targets)
        t = {};
}

void PixelMapperOGL::renderOpenGL()
{
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    if (! pacing.due (startMs, engine.refreshRate()))
        return;

    const juce::Point<int> size[2] = { engine.targetSize (0), engine.targetSize (1) };
    if (! targets[0].isValid() || size[0] != lastSize[0] || size[1] != lastSize[1])
        for (int t = 0; t < 2; ++t)
        {
            lastSize[t] = size[t];
            targets[t] = juce::Image (juce::OpenGLImageType().create (juce::Image::ARGB, size[t].x, size[t].y, true));
            pixels[t].assign ((size_t) size[t].x * (size_t) size[t].y * 4, 0);
        }

    for (int t = 0; t < 2; ++t)
    {
        auto* frameBuffer = juce::OpenGLImageType::getFrameBufferFrom (targets[t]);
        if (frameBuffer == nullptr)
            continue;
        frameBuffer->makeCurrentRenderingTarget();
        glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        {
            juce::Graphics g (targets[t]);
            engine.tick (g, t);
        }
        frameBuffer->makeCurrentRenderingTarget();
        grabFrame (t);
        frameBuffer->releaseAsRenderingTarget();
    }
    frameCostMs = juce::Time::getMillisecondCounterHiRes() - startMs;
    ++frames;
}

void PixelMapperOGL::grabFrame (int target)
{
    if (juce::OpenGLContext::getCurrentContext() == nullptr)
        return;
    const auto size = lastSize[target];
    auto& buffer = pixels[target];
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    glReadPixels (0, 0, size.x, size.y, GL_BGRA_EXT, GL_UNSIGNED_BYTE, buffer.data());
    publishFlippedFrame (target, buffer.data(), size.x, size.y);
}
