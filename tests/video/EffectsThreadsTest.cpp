#include "tests/video/EffectsRig.h"
#include "video/FxVideo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The render thread draws both targets (and steps them undrawn every third frame) while the message
// thread installs scenes, switches effects and edits shapes, and the audio thread reports levels:
// run under ThreadSanitizer, it must stay quiet; anywhere, nothing may crash and the last scene
// must be the one shown.
TEST (EffectsThreads, RenderingDuringInstallsEditsAndLevelReports)
{
    EffectsRig rig;
    std::atomic<bool> stop { false };
    std::atomic<int> frames { 0 };

    std::thread render ([&] {
        juce::Image lights (juce::Image::ARGB, 320, 240, true, juce::SoftwareImageType());
        juce::Image video (juce::Image::ARGB, 80, 60, true, juce::SoftwareImageType());
        while (! stop.load())
        {
            if (frames.load() % 3 == 2)
            {
                // A frame no one looks at: the scenes move on, nothing is drawn.
                rig.engine.skip (0);
                rig.engine.skip (1);
                ++frames;
                continue;
            }
            {
                juce::Graphics g (lights);
                rig.engine.tick (g, 0);
            }
            juce::Graphics g (video);
            rig.engine.tick (g, 1);
            ++frames;
        }
    });
    std::thread audio ([&] {
        const float levels[4] = { 0.1f, 0.5f, 0.9f, 0.3f };
        while (! stop.load())
        {
            rig.engine.addAudio (levels, 1.45f);
            std::this_thread::yield();
        }
    });

    const char* scenes[] = {
        R"(<SpaceFx><FxCircle><FxRotator speed="0.5"/></FxCircle><FxRect w="0.5"/></SpaceFx>)",
        R"(<SpaceFx fxEnabled="0"><FxRect><FxScroller speedh="1" speedv="0.3"/></FxRect></SpaceFx>)",
        R"(<SpaceFx><FxStar/><FxCircle size="2" opacity-osctype="1"/></SpaceFx>)",
    };
    for (int k = 0; k < 30 || frames.load() < 20; ++k)
    {
        rig.load (scenes[k % 3], k % 2 == 0 ? 0.2f : 0.0f);
        if (k % 7 == 3)
            rig.engine.disableEffects();
        if (k % 7 == 5)
            rig.engine.enableEffects();
        for (auto& s : rig.engine.scene->shapes)
        {
            s->setPosition ({ 0.1f * (float) (k % 5), 0.2f, 0.5f, 0.5f });
            s->opacity->setValue (0.5f);
            s->rotator.spin->setOscType (2);
        }
        // The Effects tab's edits of the live scene.
        rig.engine.runCircle();
        rig.engine.runStar (6, 0.5f);
        rig.engine.duplicateCurrentShape();
        rig.engine.currentShapeDown();
        rig.engine.currentShapeUp();
        rig.engine.liveScene->currentIndex = 1;
        rig.engine.deleteCurrentShape();
        rig.engine.setFxName (0, "Renamed");
        rig.engine.selectShapeAt (0.5f, 0.5f);
        rig.engine.resyncOscillators();
        rig.engine.releaseRetiredScenes();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    stop = true;
    render.join();
    audio.join();

    rig.load (scenes[0], 0.0f);
    EXPECT_EQ (tagsOf (*rig.engine.liveScene), juce::StringArray ({ "FxCircle", "FxRect", "FxVideo" }));
    EXPECT_GE (frames.load(), 20);
}
