#pragma once

#include <deque>
#include <string>

// The engine side of the _DmxApi functions: plain C++ over the lighting engine, run on the thread
// that waits for the script. Each looks the engine up afresh (the universe module constructed last,
// its root, the root's last preset controller, the current bank); without an engine, or for a
// channel or an index outside its list, it does nothing and gives 0, 0.0 or nothing.
namespace dmx_api
{
// Texts scripts write with LumorWrite, oldest first; at most kPythonBufferSize.
extern std::deque<std::string> pythonBuffer;
constexpr size_t kPythonBufferSize = 100;

// Appends text to pythonBuffer, dropping the oldest entry when it is full. Returns 0.
int lumorWrite (const std::string& text);
// Sets the root's status text (unchanged text: nothing happens).
void message (const std::string& text);
// Universes x 512.
int getMaxNumCh();
} // namespace dmx_api
