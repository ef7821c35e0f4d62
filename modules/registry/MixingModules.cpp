// Module ids of the mixing and routing modules, one line per id.
// To register a class once it is built: include its header and replace `notBuilt` in its
// lines by the maker named above them.
#include "modules/ModuleRegistry.h"

const std::vector<ModuleRegistration>& mixingModules()
{
    static const std::vector<ModuleRegistration> registrations {
        // makePlain<Volume>
        { 2, notBuilt },

        // makePlain<VolumeSt>
        { 3, notBuilt },

        // makeMixer<Mixer2>
        { 4, notBuilt },

        // makePlain<CrossfaderM>
        { 6, notBuilt },

        // makePlain<Panner>
        { 11, notBuilt },

        // makeMixer<Mixer3>
        { 14, notBuilt },

        // makeMixer<Mixer4>
        { 15, notBuilt },

        // makeMixer<Mixer6>
        { 16, notBuilt },

        // makeMixer<Mixer8>
        { 17, notBuilt },

        // makePlain<CrossfaderS>
        { 21, notBuilt },

        // makeMixer<Mixer3S>
        { 30, notBuilt },

        // makePlain<StereoSplitter>
        { 31, notBuilt },

        // makePlain<MonoCombiner>
        { 32, notBuilt },

        // makeMixer<Mixer2S>
        { 41, notBuilt },

        // makeMixer<Mixer4S>
        { 42, notBuilt },

        // makeMixer<Mixer6S>
        { 43, notBuilt },

        // makeMixer<Mixer8S>
        { 44, notBuilt },

        // makePlain<StereoMono>
        { 47, notBuilt },

        // makePlain<MonoStereo>
        { 48, notBuilt },

        // makeFlag<InvertPhase>
        { 49, notBuilt },
        { 50, notBuilt },

        // makeMixer<Mixer2V>
        { 71, notBuilt },

        // makeMixer<Mixer3V>
        { 72, notBuilt },

        // makeMixer<Mixer4V>
        { 73, notBuilt },

        // makeMixer<Mixer6V>
        { 74, notBuilt },

        // makeMixer<Mixer8V>
        { 75, notBuilt },

        // makeMixer<Mixer2SV>
        { 76, notBuilt },

        // makeMixer<Mixer3SV>
        { 77, notBuilt },

        // makeMixer<Mixer4SV>
        { 78, notBuilt },

        // makeMixer<Mixer6SV>
        { 79, notBuilt },

        // makeMixer<Mixer8SV>
        { 80, notBuilt },

        // makeMixer<Mixer5>
        { 86, notBuilt },

        // makeMixer<Mixer5S>
        { 87, notBuilt },

        // makeMixer<Mixer5V>
        { 88, notBuilt },

        // makeMixer<Mixer5SV>
        { 89, notBuilt },

        // makePlain<MSEncoder>
        { 98, notBuilt },

        // makePlain<MSDecoder>
        { 99, notBuilt },

        // makePlain<PannerS>
        { 139, notBuilt },

        // makeMixer<Mixer20>
        { 164, notBuilt },

        // makeMixer<Mixer20S>
        { 165, notBuilt },

        // makeMixer<Mixer16>
        { 166, notBuilt },

        // makeMixer<Mixer16S>
        { 167, notBuilt },
    };
    return registrations;
}
