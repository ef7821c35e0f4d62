// A typed value against the value labels of real profile channels: the entry it names, in the unit
// the labels show (percent for a dimmer, the DMX value for a plain channel, names for ranges).
#include "framework/graph/TypedEntry.h"
#include "lighting/FixtureProfile.h"

#include <gtest/gtest.h>

namespace
{
// The labels of the profile's channels, read as the fixture library reads them.
std::vector<juce::StringArray> channelLabels (const std::string& profile)
{
    std::vector<juce::StringArray> labels;
    for (const auto& channel : parseFixtureProfileText (profile, 512).channels)
        labels.push_back (channel.labels);
    return labels;
}

struct TypedCase
{
    int channel;          // 0: "Dim" percent, 1: plain percent, 2: "Off" / "Strobe" names,
                          // 3: "Off" then "Speed" percent, 4: unpatched "0".."255"
    int current;          // the entry shown while typing
    const char* typed;
    int entry;            // -1: none (the value stays)
};

const TypedCase kTypedCases[] = {
    // A dimmer shows "Dim 0" .. "Dim 100": the number is a percentage, any case, with or without
    // its name and a "%"; beyond the range the ends; 100 % is full (255), 0 % is 0.
    { 0, 0, "50", 128 },     { 0, 0, "Dim 50", 128 },  { 0, 0, "dim 50 %", 128 }, { 0, 0, "50%", 128 },
    { 0, 0, "100", 255 },    { 0, 0, "200", 255 },     { 0, 128, "0", 0 },         { 0, 128, "-20", 0 },
    { 0, 0, "25.4", 64 },
    // Plain percent labels ("0" .. "100").
    { 1, 0, "50", 128 },     { 1, 0, "100", 255 },
    // Named ranges without numbers: by name; a whole number is the DMX value.
    { 2, 0, "strobe", 10 },  { 2, 200, "Off", 0 },     { 2, 0, "200", 200 },       { 2, 0, "256", -1 },
    { 2, 0, "12.5", -1 },
    // A name and a numbered range: the typed number counts in the range it names or, without a
    // name, in the range shown (else the numbered one).
    { 3, 0, "off", 0 },      { 3, 0, "50", 133 },      { 3, 200, "100", 255 },     { 3, 0, "speed 0", 10 },
    // An unpatched channel's labels are its DMX values.
    { 4, 0, "200", 200 },    { 4, 0, "0", 0 },         { 4, 7, "300", 255 },       { 4, 9, " 17 ", 17 },
    // Text that names no value keeps the value, whatever the channel.
    { 0, 5, "", -1 },        { 0, 5, "abc", -1 },      { 0, 5, "Red 50", -1 },     { 4, 5, "1.2.3", -1 },
    { 3, 5, "nan", -1 },     { 4, 5, "%", -1 },
};
} // namespace

TEST (TypedEntry, TypedTextsNameTheEntryInTheUnitTheLabelsShow)
{
    auto labels = channelLabels ("Dimmer\nD,0,255,Dim\n"
                                 "Red\nD,0,255\n"
                                 "Strobe\nN,0,9,Off\nN,10,255,Strobe\n"
                                 "Shutter\nN,0,9,Off\nV,10,255,Speed\n");
    labels.push_back (plainValueLabels());
    ASSERT_EQ (labels.size(), 5u);
    // The labels as the library shows them (so the cases below read against what a user sees).
    ASSERT_EQ (labels[0][0], "Dim 0");
    ASSERT_EQ (labels[0][128], "Dim 50");
    ASSERT_EQ (labels[0][255], "Dim 100");
    ASSERT_EQ (labels[1][255], "100");
    ASSERT_EQ (labels[2][10], "Strobe");
    ASSERT_EQ (labels[3][133], "Speed 50");

    for (const auto& c : kTypedCases)
    {
        SCOPED_TRACE (std::to_string (c.channel) + " '" + c.typed + "'");
        const auto entry = entryForTypedText (labels[(size_t) c.channel], c.current, c.typed);
        EXPECT_EQ (entry.value_or (-1), c.entry);
    }
}
