#pragma once

// JUCE's own X connection (an Xlib Display*), null before JUCE opened its display. Message thread.
void* jucesXConnection();
