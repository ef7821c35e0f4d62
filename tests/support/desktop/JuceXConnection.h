#pragma once

// JUCE's own X connection (an Xlib Display*), null before JUCE opened its display. Message thread.
void* jucesXConnection();

// Whether JUCE has handled every event the X server sent it so far (a focus change under way among
// them): one round trip on JUCE's connection, then nothing left in Xlib's queue. Message thread.
bool jucesXEventsAllHandled();
