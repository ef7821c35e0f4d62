// Module ids of the effect, filter and analysis modules, one line per id.
// To register a class once it is built: include its header and replace `notBuilt` in its
// lines by the maker named above them.
#include "modules/registry/ModuleAreas.h"

#include "framework/graph/ModuleRegistry.h"
#include "modules/ADSR.h"
#include "modules/AllPassComb.h"
#include "modules/BitCrusher.h"
#include "modules/chaos.h"
#include "modules/Comparator.h"
#include "modules/crossover.h"
#include "modules/delay.h"
#include "modules/dither.h"
#include "modules/DspModulator.h"
#include "modules/DynamicsModules.h"
#include "modules/EnvFollower.h"
#include "modules/EQ.h"
#include "modules/FFTCollector.h"
#include "modules/FFTModule.h"
#include "modules/FilterModules.h"
#include "modules/MoogModule.h"
#include "modules/NoiseGenerator.h"
#include "modules/SampleAndHold.h"
#include "modules/UserControl.h"

// Supplies the effect area's share of the ids that registerDspModules hands to the factory.
// Variants of one effect are separate rows with the same maker: 5, 20 and 84 all give ModDelay,
// while 22, 45 and 85 give ModDelayS. Related classes can have interleaved numbers, as with
// LpModule on 7 and 33 next to HpModule on 8 and 34, so look an id up by its number and do not
// infer the class from its neighbours. Before adding a row, search all four lists, since each
// number is used once across them.
const std::vector<ModuleRegistration>& effectModules()
{
    // The maker in a row has to suit the class, so copy it from the comment above the group and
    // not from a neighbouring group: AllPass stands under makeParentFlag, BitCrusher under
    // makeFlagFirst and the plain delays under makeFlag. makeEq is the one maker here with two
    // template arguments, EqFilter and EqType, and serves the six ids 57 to 62. Groups are sorted
    // by their lowest id, so ModDelay with 84 still comes first because of its 5. The order helps
    // only the reader, as each row carries its own id.
    static const std::vector<ModuleRegistration> registrations {
        // makeFlag<ModDelay>
        { 5, makeFlag<ModDelay> },
        { 20, makeFlag<ModDelay> },
        { 84, makeFlag<ModDelay> },

        // makeFlag<LpModule>
        { 7, makeFlag<LpModule> },
        { 33, makeFlag<LpModule> },

        // makeFlag<HpModule>
        { 8, makeFlag<HpModule> },
        { 34, makeFlag<HpModule> },

        // makeFlag<Crossover3Module>
        { 9, makeFlag<Crossover3Module> },
        { 39, makeFlag<Crossover3Module> },

        // makePlain<DitherModule>
        { 13, makePlain<DitherModule> },

        // makeParentFlag<AllPass>
        { 18, makeParentFlag<AllPass> },
        { 116, makeParentFlag<AllPass> },

        // makeParentFlag<Comb>
        { 19, makeParentFlag<Comb> },
        { 117, makeParentFlag<Comb> },

        // makeFlag<ModDelayS>
        { 22, makeFlag<ModDelayS> },
        { 45, makeFlag<ModDelayS> },
        { 85, makeFlag<ModDelayS> },

        // makeFlag<BpModule>
        { 23, makeFlag<BpModule> },
        { 35, makeFlag<BpModule> },

        // makeFlag<BsModule>
        { 24, makeFlag<BsModule> },
        { 36, makeFlag<BsModule> },

        // makeFlag<CompressorModule>
        { 27, makeFlag<CompressorModule> },
        { 37, makeFlag<CompressorModule> },

        // makeFlag<GateModule>
        { 51, makeFlag<GateModule> },
        { 52, makeFlag<GateModule> },

        // makeFlag<TempoDel>
        { 55, makeFlag<TempoDel> },
        { 56, makeFlag<TempoDel> },

        // makeEq<EqFilter, EqType>
        { 57, makeEq<EqFilter, EqType> },
        { 58, makeEq<EqFilter, EqType> },
        { 59, makeEq<EqFilter, EqType> },
        { 60, makeEq<EqFilter, EqType> },
        { 61, makeEq<EqFilter, EqType> },
        { 62, makeEq<EqFilter, EqType> },

        // makePlain<SampleAndHold>
        { 65, makePlain<SampleAndHold> },

        // makeFlag<CompressorScModule>
        { 92, makeFlag<CompressorScModule> },
        { 93, makeFlag<CompressorScModule> },

        // makeFlag<DcFilter>
        { 100, makeFlag<DcFilter> },
        { 101, makeFlag<DcFilter> },

        // makeFlag<MultimodeModule>
        { 118, makeFlag<MultimodeModule> },
        { 119, makeFlag<MultimodeModule> },

        // makeFlagFirst<BitCrusher>
        { 134, makeFlagFirst<BitCrusher> },
        { 135, makeFlagFirst<BitCrusher> },

        // makeParentFlag<AllPassBank>
        { 140, makeParentFlag<AllPassBank> },
        { 141, makeParentFlag<AllPassBank> },

        // makeParentFlag<CombBank>
        { 142, makeParentFlag<CombBank> },
        { 143, makeParentFlag<CombBank> },

        // makePlain<Chaos>
        { 144, makePlain<Chaos> },

        // makePlain<Comparator>
        { 155, makePlain<Comparator> },

        // makeFlag<GateScModule>
        { 156, makeFlag<GateScModule> },
        { 157, makeFlag<GateScModule> },

        // makeFlag<FFTModule>
        { 158, makeFlag<FFTModule> },
        { 159, makeFlag<FFTModule> },

        // makePlain<FFTCollector>
        { 161, makePlain<FFTCollector> },

        // makeFlag<MoogModule>
        { 175, makeFlag<MoogModule> },
        { 176, makeFlag<MoogModule> },

        // makePlain<SimpleDelay>
        { 180, makePlain<SimpleDelay> },

        // makeFlag<ApModule>
        { 186, makeFlag<ApModule> },
        { 187, makeFlag<ApModule> },

        // makePlain<UserControlFrequency>
        { 9002, makePlain<UserControlFrequency> },

        // makePlain<DspModulator>
        { 10000, makePlain<DspModulator> },

        // makePlain<EnvFollower>
        { 10001, makePlain<EnvFollower> },

        // makePlain<UserControl>
        { 10002, makePlain<UserControl> },

        // makePlain<TempoModulator>
        { 10003, makePlain<TempoModulator> },

        // makePlain<UserControlFloat>
        { 10004, makePlain<UserControlFloat> },

        // makePlain<UserControlInt>
        { 10005, makePlain<UserControlInt> },

        // makePlain<UserControlDb>
        { 10006, makePlain<UserControlDb> },

        // makePlain<DspModulator2>
        { 10007, makePlain<DspModulator2> },

        // makePlain<NoiseGenerator>
        { 10008, makePlain<NoiseGenerator> },

        // makePlain<Oru::ADSR>
        { 10009, makePlain<Oru::ADSR> },
    };
    // Returning a reference to the static table is what lets registerDspModules take the address
    // of each list and gather the four pointers before reading through them. A vector returned by
    // value would be a temporary, whose address cannot be taken, and would copy every row.
    return registrations;
}
