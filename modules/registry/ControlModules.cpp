// Module ids of the control, metering and processing modules, one line per id.
// To register a class once it is built: include its header and replace `notBuilt` in its
// lines by the maker named above them.
#include "modules/registry/ModuleAreas.h"

#include "framework/graph/ModuleRegistry.h"
#include "modules/GraphicalModule.h"
#include "modules/limit.h"
#include "modules/MathModule.h"
#include "modules/MidiModules.h"
#include "modules/MusicalControls.h"
#include "modules/OscilloscopeModule.h"
#include "modules/PitchDetector.h"
#include "modules/RangeDisplay.h"
#include "modules/Rectify.h"
#include "modules/Saturate.h"
#include "modules/Sidechain.h"
#include "modules/solo.h"
#include "modules/stepseq.h"
#include "modules/Switch.h"
#include "modules/TapeStop.h"
#include "modules/XYControl.h"

// Builds the table on the first call and gives back the same one on later calls;
// registerDspModules passes it on together with the other three areas. A row pairs an id with a
// maker instantiated for the class that id selects. Several ids can lead to one class: 10 and 46
// both give LimiterModule, whose own constants call 10 the stereo id and 46 the mono id, so a
// number changed here has to change there too. No id occurs twice in the four lists, and a new row
// should keep it that way.
const std::vector<ModuleRegistration>& controlModules()
{
    // Rows are grouped by class and the groups follow their lowest id, which is why 168 to 171 of
    // SwitchN1 stand ahead of 136 of StepSeq. Gaps in the numbers are not free ids: 116 to 119,
    // between the two switch groups, belong to effectModules. As a static local the table is
    // initialised once, even if several threads make the first call, and on first use instead of
    // at program start, so no order between source files matters.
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
        { 90, makeFlag<Switch2> },
        { 91, makeFlag<Switch2> },

        // makePlain<TempoControl>
        { 94, makePlain<TempoControl> },

        // makePlain<FreqControl>
        { 95, makePlain<FreqControl> },

        // makePlain<NoteControl>
        { 96, makePlain<NoteControl> },

        // makePlain<VuMeter>
        { 97, makePlain<VuMeter> },

        // makeSwitch<Switch1N>
        { 102, makeSwitch<Switch1N> },
        { 103, makeSwitch<Switch1N> },
        { 104, makeSwitch<Switch1N> },
        { 105, makeSwitch<Switch1N> },
        { 106, makeSwitch<Switch1N> },
        { 107, makeSwitch<Switch1N> },
        { 108, makeSwitch<Switch1N> },
        { 109, makeSwitch<Switch1N> },
        { 110, makeSwitch<Switch1N> },
        { 111, makeSwitch<Switch1N> },
        { 112, makeSwitch<Switch1N> },
        { 113, makeSwitch<Switch1N> },
        { 114, makeSwitch<Switch1N> },
        { 115, makeSwitch<Switch1N> },

        // makeSwitch<SwitchN1>
        { 120, makeSwitch<SwitchN1> },
        { 121, makeSwitch<SwitchN1> },
        { 122, makeSwitch<SwitchN1> },
        { 123, makeSwitch<SwitchN1> },
        { 124, makeSwitch<SwitchN1> },
        { 125, makeSwitch<SwitchN1> },
        { 126, makeSwitch<SwitchN1> },
        { 127, makeSwitch<SwitchN1> },
        { 128, makeSwitch<SwitchN1> },
        { 129, makeSwitch<SwitchN1> },
        { 130, makeSwitch<SwitchN1> },
        { 131, makeSwitch<SwitchN1> },
        { 132, makeSwitch<SwitchN1> },
        { 133, makeSwitch<SwitchN1> },
        { 168, makeSwitch<SwitchN1> },
        { 169, makeSwitch<SwitchN1> },
        { 170, makeSwitch<SwitchN1> },
        { 171, makeSwitch<SwitchN1> },

        // makeSteps<StepSeq>
        { 136, makeSteps<StepSeq> },
        { 137, makeSteps<StepSeq> },
        { 138, makeSteps<StepSeq> },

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
        { 172, makePlain<MelodySeq> },
        { 173, makePlain<MelodySeq> },
        { 174, makePlain<MelodySeq> },
        { 181, makePlain<MelodySeq> },

        // makePlain<TapeStop>
        { 183, makePlain<TapeStop> },

        // makePlain<PitchDetector>
        { 189, makePlain<PitchDetector> },

        // makePlain<PanVolGuiModule>
        { 9000, makePlain<PanVolGuiModule> },

        // makePlain<MultibandDisplay>
        { 9001, makePlain<MultibandDisplay> },

        // makePlain<VuMeter_S>
        { 9100, makePlain<VuMeter_S> },

        // makeWithoutId<XYControl>
        { 11005, makeWithoutId<XYControl> },

        // makeParentFlag<Solo>
        { 12002, makeParentFlag<Solo> },
        { 12003, makeParentFlag<Solo> },
    };
    // The reference stays valid until the program ends because the table is static. The vector is
    // const, so a caller can read the rows but cannot add any at run time; new ids have to go into
    // the initialiser above.
    return registrations;
}
