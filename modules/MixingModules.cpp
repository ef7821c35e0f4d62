/*
 * Turns a numeric module id into a newly allocated module through one switch. Each case passes the
 * same id, sample rate and parent on to a constructor, so the id picks the class and is also
 * handed to the object. The ids follow no order by size or channel count, so a new case needs an
 * unused number, and a duplicate label does not compile.
 */
#include "modules/MixingModules.h"

#include "modules/Converters.h"
#include "modules/Crossfaders.h"
#include "modules/Mixers.h"
#include "modules/VolumePan.h"

ADspModule* createMixingModule (int32_t id, CompoundModule* parent, unsigned int sampleRate)
{
    // The constructors take the rate as double; every unsigned int converts exactly.
    const double sr = sampleRate;
    switch (id)
    {
        case 2: return new Volume (id, "Vol Mono", sr, parent);
        case 3: return new VolumeSt (id, "Vol Stereo", sr, parent);
        case 11: return new Panner (id, "Panner", sr, parent);
        case 139: return new PannerS (id, "Panner", sr, parent);

        // Both ids build the same class under the same name; only the bool tells them apart.
        case 49: return new InvertPhase (id, "Phase Invert", sr, false, parent);
        case 50: return new InvertPhase (id, "Phase Invert", sr, true, parent);
        // Four different classes share the name "Converter", so only the id distinguishes them.
        case 47: return new StereoMono (id, "Converter", sr, parent);
        case 48: return new MonoStereo (id, "Converter", sr, parent);
        case 31: return new StereoSplitter (id, "Converter", sr, parent);
        case 32: return new MonoCombiner (id, "Converter", sr, parent);
        case 98: return new MSEncoder (id, "M-S Encoder", sr, parent);
        case 99: return new MSDecoder (id, "M-S Decoder", sr, parent);

        case 6: return new CrossfaderM (id, "Crossfader", sr, parent);
        case 21: return new CrossfaderS (id, "Crossfader", sr, parent);

        // The alias fixes input count and volume flag, while the name is plain text to keep in
        // step by hand: id 86 builds MonoMixer<5, false>, labelled "Mixer 5x".
        case 4: return new Mixer2 (id, "Mixer 2x", sr, parent);
        case 14: return new Mixer3 (id, "Mixer 3x", sr, parent);
        case 15: return new Mixer4 (id, "Mixer 4x", sr, parent);
        case 86: return new Mixer5 (id, "Mixer 5x", sr, parent);
        case 16: return new Mixer6 (id, "Mixer 6x", sr, parent);
        case 17: return new Mixer8 (id, "Mixer 8x", sr, parent);
        case 166: return new Mixer16 (id, "Mixer 16x", sr, parent);
        case 164: return new Mixer20 (id, "Mixer 20x", sr, parent);

        case 41: return new Mixer2S (id, "Mixer 2x", sr, parent);
        case 30: return new Mixer3S (id, "Mixer 3x", sr, parent);
        case 42: return new Mixer4S (id, "Mixer 4x", sr, parent);
        case 87: return new Mixer5S (id, "Mixer 5x", sr, parent);
        case 43: return new Mixer6S (id, "Mixer 6x", sr, parent);
        case 44: return new Mixer8S (id, "Mixer 8x", sr, parent);
        case 167: return new Mixer16S (id, "Mixer 16x", sr, parent);
        case 165: return new Mixer20S (id, "Mixer 20x", sr, parent);

        // Id 88 gives MonoMixer<5, true>: inputs "In 1" to "In 5", levels "Vol 1" to "Vol 5", and
        // a place on the slow clock to update their gains.
        case 71: return new Mixer2V (id, "Mixer 2x", sr, parent);
        case 72: return new Mixer3V (id, "Mixer 3x", sr, parent);
        case 73: return new Mixer4V (id, "Mixer 4x", sr, parent);
        case 88: return new Mixer5V (id, "Mixer 5x", sr, parent);
        case 74: return new Mixer6V (id, "Mixer 6x", sr, parent);
        case 75: return new Mixer8V (id, "Mixer 8x", sr, parent);

        case 76: return new Mixer2SV (id, "Mixer 2x", sr, parent);
        case 77: return new Mixer3SV (id, "Mixer 3x", sr, parent);
        case 78: return new Mixer4SV (id, "Mixer 4x", sr, parent);
        case 89: return new Mixer5SV (id, "Mixer 5x", sr, parent);
        case 79: return new Mixer6SV (id, "Mixer 6x", sr, parent);
        case 80: return new Mixer8SV (id, "Mixer 8x", sr, parent);

        // An id without a case, such as 5, allocates nothing, so callers must check for null.
        default: return nullptr;
    }
}
