#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The entry of a list of value labels that a user means by a typed text, in the unit the labels
// show. Labels are texts ("Off", "Strobe"), or a name with a number ("Dim 50": a percentage) or a
// plain number ("200": a DMX value). What the user may type:
// - a label's own text, any case ("off", "Dim 50");
// - a number, optionally after the label's name and before a "%" ("50", "dim 50", "50 %"): the
//   entry, among the labels of that name (without a name: of the name the current entry shows,
//   or of every numbered label when it shows none), whose number lies nearest; a number beyond
//   them takes the first or last entry of the lowest or highest number (so 100 % is the last of the
//   entries showing 100). Where no label shows a number, a whole number is the entry's index (the
//   DMX value) when there is such an entry.
// Any other text gives nothing: the caller keeps the value.
std::optional<int> entryForTypedText (const juce::StringArray& labels, int currentEntry, const juce::String& typed);
