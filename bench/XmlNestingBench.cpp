// Measuring a text's nesting before the XML parser takes it, beside the parse itself: a preset of
// 1 MB and one at the 16 MB a preset file may hold, of the shape the preset writer gives them
// (every channel of 16 universes with its settings, a scene of shapes with their modifiers).
#include "framework/text/XmlNesting.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
juce::String presetOfBytes (size_t bytes)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" name=\"Big\" "
                       "algoname=\"Pellaro\"><Params>";
    for (int n = 1; text.size() < bytes / 2; ++n)
        text += "<Param nm=\"" + std::to_string (n) + "\" v=\"0.5\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>";
    text += "</Params><DmxUniverse>";
    for (int n = 0; text.size() < bytes * 3 / 4; ++n)
        text += "<c n=\"" + std::to_string (n) + "\" t=\"1\" a=\"0.25\" p=\"0.5\" fa=\"2\" fr=\"40\"/>";
    text += "<SpaceFx fxEnabled=\"1\">";
    while (text.size() < bytes - 200)
        text += "<FxCircle x=\"0.1\" y=\"0.2\" w=\"0.3\" h=\"0.4\" name=\"Sun &amp; moon\"><FxColour col1h=\"0.5\"/>"
                "<FxRotator rot=\"0.25\"/><FxScroller/><FxTrails/></FxCircle>";
    return juce::String (text + "</SpaceFx></DmxUniverse></HarnwickPreset>\n");
}

void measureNesting (benchmark::State& state)
{
    const auto text = presetOfBytes ((size_t) state.range (0) << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize (xmlNestingDepth (text));
    state.SetBytesProcessed ((int64_t) state.iterations() * text.getNumBytesAsUTF8());
}
BENCHMARK (measureNesting)->Arg (1)->Arg (16)->Unit (benchmark::kMillisecond);

void parse (benchmark::State& state)
{
    const auto text = presetOfBytes ((size_t) state.range (0) << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::XmlDocument::parse (text));
    state.SetBytesProcessed ((int64_t) state.iterations() * text.getNumBytesAsUTF8());
}
BENCHMARK (parse)->Arg (1)->Arg (16)->Unit (benchmark::kMillisecond);
} // namespace
