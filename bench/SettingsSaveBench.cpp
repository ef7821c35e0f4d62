// A save of the user settings file holding many keys, one of them changed since the last save (the
// editor's size written back on a resize, say): the file as it is on disk is read, this set's own
// change is applied to it, and the whole file is written again, on the host's message thread.
#include "services/SettingsFile.h"

#include <benchmark/benchmark.h>

#include <map>

namespace
{
void saveOneChange (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pellaro-settings-save-" + juce::Uuid().toString());
    folder.createDirectory();
    {
        SettingsFile settings (folder.getChildFile ("Pellaro.settings"), -1, false);
        std::map<juce::String, juce::String> values;
        for (int k = 0; k < state.range (0); ++k)
            values["key" + juce::String (k)] = juce::String (k);
        settings.getAllProperties().addMap (values);
        settings.save();
        int width = 800;
        for (auto _ : state)
        {
            settings.setValue ("width", ++width);
            benchmark::DoNotOptimize (settings.save());
        }
    }
    folder.deleteRecursively();
}
BENCHMARK (saveOneChange)->Arg (1000)->Arg (14000)->Unit (benchmark::kMillisecond);
} // namespace
