// The engine host's own duties, on a hand-built root: the virtual message clock and the way MIDI
// reaches the root's receivers.

#include "support/EngineHost.h"
#include "support/GraphFakes.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <string>
#include <vector>

namespace
{
// Logs its background passes and, standing in for the universe module (id 11006), its timer calls.
class ClockedModule : public ADspModule, public juce::Timer
{
public:
    ClockedModule (CompoundModule* parent, std::vector<std::string>& log)
        : ADspModule (EngineHost::kUniverseId, "Clocked", 44100.0, parent), events (log)
    {
    }
    void backgroundTasks() override { events.push_back ("background"); }
    void timerCallback() override { events.push_back ("timer"); }
    void reset() override {}
    void updateParams (int) override {}

    std::vector<std::string>& events;
};

class LoggingReceiver : public MidiReceiver
{
public:
    LoggingReceiver (std::string receiverName, bool notes, bool controllers, bool programs, bool takesFirstOffer,
                     std::vector<std::string>& log)
        : name (std::move (receiverName)), notes (notes), controllers (controllers), programs (programs),
          takesFirstOffer (takesFirstOffer), events (log)
    {
    }
    bool canDoNotes() override { return notes; }
    bool canDoControllers() override { return controllers; }
    bool canDoProgramChange() override { return programs; }
    bool processMidiMessage (uint8_t status, uint8_t data1, uint8_t, uint32_t position, bool retry) override
    {
        events.push_back (name + " " + std::to_string (status) + "/" + std::to_string (data1) + "@"
                          + std::to_string (position) + (retry ? " retry" : ""));
        return retry || takesFirstOffer;
    }

    std::string name;
    bool notes, controllers, programs, takesFirstOffer;
    std::vector<std::string>& events;
};

TEST (EngineHost, MessageClockRunsBackgroundPassesAndUniverseTimerAsTheyFallDue)
{
    EngineHost host;
    std::vector<std::string> log;
    host.root()->registerModule (new ClockedModule (host.root(), log));

    host.advanceMessageTime (39);
    EXPECT_EQ (log, (std::vector<std::string> { "timer", "timer", "background", "timer", "timer" })); // 8 16 20 24 32
    log.clear();
    host.advanceMessageTime (1);
    EXPECT_EQ (log, (std::vector<std::string> { "background", "timer" })) << "at 40 ms the background pass runs first";
}

TEST (EngineHost, MidiReachesTheReceiversThatWantIt)
{
    EngineHost host;
    std::vector<std::string> log;
    LoggingReceiver first ("first", true, false, true, false, log);
    LoggingReceiver second ("second", true, true, false, false, log);
    host.root()->addMidiReceiveModule (&first);
    host.root()->addMidiReceiveModule (&second);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 3);
    midi.addEvent (juce::MidiMessage::programChange (2, 5), 64);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 65);
    std::vector<float> l (128), r (128);
    host.process (l.data(), r.data(), 128, midi);

    // Controllers go to every controller receiver, program changes to the program receivers, and a
    // note nobody takes is offered to every note receiver, then again with the retry flag until one
    // takes it.
    EXPECT_EQ (log, (std::vector<std::string> { "second 176/7@3", "first 193/5@64", "first 144/60@65", "second 144/60@65",
                                                "first 144/60@65 retry" }));
}
} // namespace
