// Module ids of the mixing and routing modules, one line per id.
// To register a class once it is built: include its header and replace `notBuilt` in its
// lines by the maker named above them.
#include "modules/registry/ModuleAreas.h"

#include "framework/graph/ModuleRegistry.h"
#include "modules/Converters.h"
#include "modules/Crossfaders.h"
#include "modules/Mixers.h"
#include "modules/VolumePan.h"

const std::vector<ModuleRegistration>& mixingModules()
{
    static const std::vector<ModuleRegistration> registrations {
        // makePlain<Volume>
        { 2, makePlain<Volume> },

        // makePlain<VolumeSt>
        { 3, makePlain<VolumeSt> },

        // makeMixer<Mixer2>
        { 4, makeMixer<Mixer2> },

        // makePlain<CrossfaderM>
        { 6, makePlain<CrossfaderM> },

        // makePlain<Panner>
        { 11, makePlain<Panner> },

        // makeMixer<Mixer3>
        { 14, makeMixer<Mixer3> },

        // makeMixer<Mixer4>
        { 15, makeMixer<Mixer4> },

        // makeMixer<Mixer6>
        { 16, makeMixer<Mixer6> },

        // makeMixer<Mixer8>
        { 17, makeMixer<Mixer8> },

        // makePlain<CrossfaderS>
        { 21, makePlain<CrossfaderS> },

        // makeMixer<Mixer3S>
        { 30, makeMixer<Mixer3S> },

        // makePlain<StereoSplitter>
        { 31, makePlain<StereoSplitter> },

        // makePlain<MonoCombiner>
        { 32, makePlain<MonoCombiner> },

        // makeMixer<Mixer2S>
        { 41, makeMixer<Mixer2S> },

        // makeMixer<Mixer4S>
        { 42, makeMixer<Mixer4S> },

        // makeMixer<Mixer6S>
        { 43, makeMixer<Mixer6S> },

        // makeMixer<Mixer8S>
        { 44, makeMixer<Mixer8S> },

        // makePlain<StereoMono>
        { 47, makePlain<StereoMono> },

        // makePlain<MonoStereo>
        { 48, makePlain<MonoStereo> },

        // makeFlag<InvertPhase>
        { 49, makeFlag<InvertPhase> },
        { 50, makeFlag<InvertPhase> },

        // makeMixer<Mixer2V>
        { 71, makeMixer<Mixer2V> },

        // makeMixer<Mixer3V>
        { 72, makeMixer<Mixer3V> },

        // makeMixer<Mixer4V>
        { 73, makeMixer<Mixer4V> },

        // makeMixer<Mixer6V>
        { 74, makeMixer<Mixer6V> },

        // makeMixer<Mixer8V>
        { 75, makeMixer<Mixer8V> },

        // makeMixer<Mixer2SV>
        { 76, makeMixer<Mixer2SV> },

        // makeMixer<Mixer3SV>
        { 77, makeMixer<Mixer3SV> },

        // makeMixer<Mixer4SV>
        { 78, makeMixer<Mixer4SV> },

        // makeMixer<Mixer6SV>
        { 79, makeMixer<Mixer6SV> },

        // makeMixer<Mixer8SV>
        { 80, makeMixer<Mixer8SV> },

        // makeMixer<Mixer5>
        { 86, makeMixer<Mixer5> },

        // makeMixer<Mixer5S>
        { 87, makeMixer<Mixer5S> },

        // makeMixer<Mixer5V>
        { 88, makeMixer<Mixer5V> },

        // makeMixer<Mixer5SV>
        { 89, makeMixer<Mixer5SV> },

        // makePlain<MSEncoder>
        { 98, makePlain<MSEncoder> },

        // makePlain<MSDecoder>
        { 99, makePlain<MSDecoder> },

        // makePlain<PannerS>
        { 139, makePlain<PannerS> },

        // makeMixer<Mixer20>
        { 164, makeMixer<Mixer20> },

        // makeMixer<Mixer20S>
        { 165, makeMixer<Mixer20S> },

        // makeMixer<Mixer16>
        { 166, makeMixer<Mixer16> },

        // makeMixer<Mixer16S>
        { 167, makeMixer<Mixer16S> },
    };
    return registrations;
}
