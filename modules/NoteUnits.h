#pragma once

#include <array>

// Note units of the tempo-driven modules. Their "Unit" entry i lasts 1 / noteUnitDivisors[i] of a
// beat, so d units last d / divisor beats.
inline constexpr std::array<int, 6> noteUnitDivisors { 16, 8, 6, 4, 3, 2 };
inline constexpr const char* noteUnitNames[] = { "1/16", "1/8", "1/6", "1/4", "1/3", "1/2" };

// The divisor of a "Unit" index; any index outside the table gives 1.
inline int noteUnitDivisor (int index)
{
    return index >= 0 && index < (int) noteUnitDivisors.size() ? noteUnitDivisors[(size_t) index] : 1;
}

// The twelve note names of an octave, from C.
inline constexpr const char* noteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
