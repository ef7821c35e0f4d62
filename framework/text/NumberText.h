#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

// Numbers stored as text (file attributes, line layouts, settings values), read alike in every
// locale and for any text: nothing read here is infinite or NaN, and no text overflows. A juce::String
// is passed as its UTF-8 bytes (toRawUTF8).

// Like C atoi: leading blanks, an optional sign, digits; anything else gives 0. Saturates at the
// int range.
int textToInt (std::string_view text);

// The decimal number (optional sign, digits with an optional fraction, optional exponent) at the
// start of the text after blanks; none when the text does not start with one or the number lies
// beyond the double range. "inf" and "nan" are not numbers.
std::optional<double> leadingReal (std::string_view text);

// leadingReal, or 0 when there is none.
double textToReal (std::string_view text);

// textToReal narrowed to a float; magnitudes beyond the float range become the largest float.
float textToFloat (std::string_view text);

// The attribute read as above; an absent attribute gives the fallback.
int intAttribute (const juce::XmlElement& e, const char* name, int fallback = 0);
double realAttribute (const juce::XmlElement& e, const char* name, double fallback = 0.0);
