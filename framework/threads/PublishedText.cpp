/*
 * Emits the juce::String instantiation that the header's extern template declaration relies on.
 */
#include "framework/threads/PublishedText.h"

template class PublishedText<juce::String>;
