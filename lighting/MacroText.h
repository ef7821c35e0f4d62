#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Macro files: plain text, one command a line. A line is a command word and up to five argument
// words, each word a run of characters other than a space; runs of white space separate them. The
// command word is compared in lower case, arguments keep their case. Everything a line needs at
// play time (numbers, times, labels) is read here, once, so that playing a macro reads no text.

// The command words, by code.
enum class MacroCode : int32_t
{
    run = 0,    // run <file>: plays another macro file, then goes on
    zone = 1,   // zone <name>
    fade = 2,   // fade <value 0..255> [param]
    pan = 3,    // pan <value> [param]
    tilt = 4,   // tilt <value> [param]
    colour = 5, // colour <label> [param]: the middle entry of the first run of entries with that label
    gobo = 6,   // gobo <label> [param]: the first entry with that label
    wait = 7,   // wait <time>
    osc = 8     // osc <channel> <shape> <level> <time> <phase>
};

// A time as a macro writes it, read once and turned into samples at play time (the tempo may
// change meanwhile). The forms, tried in this order: "m:s:f" (30 frames a second), "m:s",
// "bars/sixteenths" (four beats a bar) and seconds; anything else is no time (0 samples).
struct TimeText
{
    enum class Form : uint8_t
    {
        none,
        minutesSecondsFrames,
        minutesSeconds,
        barsSixteenths,
        seconds
    };

    static TimeText parse (std::string_view text);

    // The time in samples at that tempo (beats per minute) and rate, limited to the int range.
    int samples (float tempo, int sampleRate) const noexcept;

    Form form = Form::none;
    int32_t first = 0, second = 0, third = 0;
    float secondsValue = 0.0f;
};

// The time text in samples (tempo in beats per minute).
int STR2SAMPLES (float tempo, int sampleRate, const std::string& text);

// A whole number as C's "%d" reads it (leading white space, a sign, digits), limited to the int
// range; 0 when the text does not start with one.
int32_t readMacroInt (std::string_view text);
// A decimal number (leading white space, sign, fraction, exponent), finite (beyond the float range
// the largest float); 0 when the text does not start with one. Independent of the locale.
float readMacroFloat (std::string_view text);

// v truncated towards zero and limited to the int range; NaN gives 0. Waits and times use it so
// that they never wrap.
int32_t saturatedInt (double v) noexcept;

// One line of a macro, with what its code needs already read.
struct DmxCommand
{
    MacroCode code = MacroCode::zone;

    int32_t value = 0;        // fade, pan, tilt: the first argument as a whole number
    std::string label;        // colour, gobo: the entry label; zone: the name; osc: the channel;
                              // run: the file name
    std::string target;       // fade ... gobo: the parameter to set ("Value" when not given)
    bool targetIsValue = true;
    TimeText time;            // wait: the time; osc: the period
    bool oscOn = true;        // osc: false for the shape "off"
    int32_t oscWave = 0;      // osc: the wave entry of the shape
    float level = 0.0f;       // osc
    float phase = 0.0f;       // osc
    int32_t called = -1;      // run: the called macro's index in its macro set, set by the loader
};

// The commands of a macro file's text. Lines end at line feeds (a carriage return stays part of
// the line's last word); a NUL ends a line's words. Lines whose command word is none of the nine,
// empty lines among them, are skipped.
struct ParsedMacroText
{
    std::vector<DmxCommand> commands;
    bool hasWait = false;
};
ParsedMacroText parseMacroText (std::string_view text);

// The words of one line as the command reads them: command word and five arguments, missing ones
// empty. A line that starts with a space has an empty command word.
std::array<std::string_view, 6> splitMacroLine (std::string_view line) noexcept;
