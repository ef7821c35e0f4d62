// Module ids of the control, metering and processing modules, one line per id.
// To register a class once it is built: include its header and replace `notBuilt` in its
// lines by the maker named above them.
#include "modules/GraphicalModule.h"
#include "modules/MathModule.h"
#include "modules/MidiModules.h"
#include "modules/ModuleRegistry.h"
#include "modules/MusicalControls.h"
#include "modules/OscilloscopeModule.h"
#include "modules/RangeDisplay.h"
#include "modules/Rectify.h"
#include "modules/Saturate.h"
#include "modules/Sidechain.h"
#include "modules/TapeStop.h"
#include "modules/XYControl.h"
#include "modules/limit.h"

const std::vector<ModuleRegistration>& controlModules()
{
    static const std::vector<ModuleRegistration> registrations {
        // makeFlag<LimiterModule>
        { 10, makeFlag<LimiterModule> },
        { 46, makeFlag<LimiterModule> },

        // makeFlag<Saturate>
        { 28, makeFlag<Saturate> },
        { 40, makeFlag<Saturate> },

        // makePlain<MathModule1>
        { 70, makePlain<MathModule1> },

        // makePlain<MathModule2>
        { 81, makePlain<MathModule2> },

        // makeFlag<Switch2>
        { 90, notBuilt },
        { 91, notBuilt },

        // makePlain<TempoControl>
        { 94, makePlain<TempoControl> },

        // makePlain<FreqControl>
        { 95, makePlain<FreqControl> },

        // makePlain<NoteControl>
        { 96, makePlain<NoteControl> },

        // makePlain<VuMeter>
        { 97, makePlain<VuMeter> },

        // makeSwitch<Switch1N>
        { 102, notBuilt },
        { 103, notBuilt },
        { 104, notBuilt },
        { 105, notBuilt },
        { 106, notBuilt },
        { 107, notBuilt },
        { 108, notBuilt },
        { 109, notBuilt },
        { 110, notBuilt },
        { 111, notBuilt },
        { 112, notBuilt },
        { 113, notBuilt },
        { 114, notBuilt },
        { 115, notBuilt },

        // makeSwitch<SwitchN1>
        { 120, notBuilt },
        { 121, notBuilt },
        { 122, notBuilt },
        { 123, notBuilt },
        { 124, notBuilt },
        { 125, notBuilt },
        { 126, notBuilt },
        { 127, notBuilt },
        { 128, notBuilt },
        { 129, notBuilt },
        { 130, notBuilt },
        { 131, notBuilt },
        { 132, notBuilt },
        { 133, notBuilt },
        { 168, notBuilt },
        { 169, notBuilt },
        { 170, notBuilt },
        { 171, notBuilt },

        // makeSteps<StepSeq>
        { 136, notBuilt },
        { 137, notBuilt },
        { 138, notBuilt },

        // makeFlag<Rectify>
        { 145, makeFlag<Rectify> },
        { 146, makeFlag<Rectify> },

        // makeFlag<Sidechain>
        { 147, makeFlag<Sidechain> },
        { 148, makeFlag<Sidechain> },

        // makePlain<MidiController>
        { 151, makePlain<MidiController> },

        // makePlain<MidiNote>
        { 152, makePlain<MidiNote> },

        // makePlain<OscilloscopeModule>
        { 160, makePlain<OscilloscopeModule> },

        // makePlain<RangeDisplay>
        { 162, makePlain<RangeDisplay> },

        // makePlain<MelodySeq>
        { 172, notBuilt },
        { 173, notBuilt },
        { 174, notBuilt },
        { 181, notBuilt },

        // makePlain<TapeStop>
        { 183, makePlain<TapeStop> },

        // makePlain<PitchDetector>
        { 189, notBuilt },

        // makePlain<PanVolGuiModule>
        { 9000, makePlain<PanVolGuiModule> },

        // makePlain<MultibandDisplay>
        { 9001, makePlain<MultibandDisplay> },

        // makePlain<VuMeter_S>
        { 9100, makePlain<VuMeter_S> },

        // makeWithoutId<XYControl>
        { 11005, makeWithoutId<XYControl> },

        // makeParentFlag<Solo>
        { 12002, notBuilt },
        { 12003, notBuilt },
    };
    return registrations;
}
