#pragma once
// The built VST2 instrument opened the way a plain host opens it (dlopen, VSTPluginMain, effOpen),
// for test files that include JUCE, whose AEffect may not meet fst's.

namespace hosttest
{
struct PlainVst2;

// Opened and started (sample rate, block size, on); null when it could not be.
PlainVst2* openPlainVst2();
// Its host parameters: none while it is inert.
int plainVst2Parameters (PlainVst2* instrument);
// Stopped and closed; the library stays loaded.
void closePlainVst2 (PlainVst2* instrument);
} // namespace hosttest
