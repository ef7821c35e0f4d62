#pragma once

#include <cstdint>

// What the remote control and the global controls read from the machine: the millisecond
// counter, random numbers and the modifier keys. The engine is headless, so its own inputs report
// no modifier key; the editor installs inputs that read the keyboard, and tests install their own.
class RemoteInputs
{
public:
    virtual ~RemoteInputs() = default;

    // Milliseconds since an arbitrary start, wrapping at 2^32.
    virtual uint32_t millisecondCounter() = 0;
    // A random number 0..RAND_MAX.
    virtual int randomNumber() = 0;
    // Whether the Alt (Option) key is held.
    virtual bool altKeyDown() = 0;

    // The installed inputs, or the engine's own.
    static RemoteInputs& current();
    // Installs inputs (not owned; null restores the engine's own).
    static void install (RemoteInputs* inputs);
};
