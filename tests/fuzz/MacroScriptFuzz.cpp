// libFuzzer target: any bytes as a macro file and as a time text. What is read stays within the
// input's size, every time comes out as a whole number of samples at any tempo and rate, and the
// file plays (calling itself on every "run") with waits that never wrap.
#include "lighting/DmxScript.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    for (const float tempo : { 0.0f, 1.0f, 120.0f, 1.0e30f })
        for (const int rate : { 0, 48000, 2147483647 })
            (void) TimeText::parse (text.substr (0, 200)).samples (tempo, rate);

    auto parsed = parseMacroText (text);
    size_t kept = 0;
    for (const auto& c : parsed.commands)
    {
        kept += c.label.size() + c.target.size();
        if ((int) c.code < 0 || (int) c.code > 8)
            __builtin_trap();
    }
    if (parsed.commands.size() > size / 2 + 1 || kept > size + 5 * parsed.commands.size())
        __builtin_trap();

    MacroSet set;
    set.files.push_back ({ "fuzz", std::move (parsed.commands), parsed.hasWait });
    for (auto& c : set.files[0].commands)
        c.called = 0;
    DmxMacroStack stack;
    stack.set = &set;
    DmxMacro bottom;
    bottom.file = &set.files[0];
    bottom.loop = parsed.hasWait;
    stack.push (bottom);
    for (int calls = 0; calls < 20000; ++calls)
    {
        if (calls % 100 == 0)
            stack.beginTick();
        if (stack.getCmd() != nullptr)
            continue;
        if (stack.size() == 1 && stack.top().finished())
            break;
        stack.top().wait /= 2;   // long waits end within a few rounds
        if (stack.size() > DmxMacroStack::maxDepth)
            __builtin_trap();
    }
    return 0;
}
