#pragma once

// What the pad sampler plays from: the WAVE and AIFF readers and the sample store.
#include "modules/sampler/AudioFileHandle.h"
#include "modules/sampler/SampleStore.h"
