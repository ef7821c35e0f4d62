#pragma once

#include "framework/graph/CompoundModule.h"

#include <span>
#include <vector>

// The kind of a module's pins, as the module id table states it.
enum class PinKinds
{
    mono,
    stereo,
    stereoInMonoOut,
    monoInStereoOut,
    monoAndStereo,
    none
};

// The parameter-clock list a module joins at construction.
enum class ClockList
{
    none,
    slow,
    fast
};

// Constructor arguments beyond id, default name, sample rate and parent.
struct ModuleArgs
{
    bool flag = false;           // stereo; for terminators the input end; for delays the delay in samples
    int count = 0;               // mixer inputs, switch ways or sequencer steps
    bool perInputVolume = false; // mixers
    int eqType = 0;              // EqFilter: 4 low shelf, 5 high shelf, 6 peak
};

// One row of the module id table: a file-format contract with every stored algorithm text.
struct ModuleIdRow
{
    DspId id;
    const char* className;
    const char* defaultName;
    ModuleArgs args;
    PinKinds pins;
    ClockList clock;
};

// Builds the module of one row; every argument comes from the row.
using ModuleMaker = ADspModule* (*) (CompoundModule* parent, const ModuleIdRow& row, unsigned sampleRate);

// Which class builds a module id. Each area of modules lists its ids, one line per id, and hands the
// list to the factory; a class that is not built yet has a null maker.
struct ModuleRegistration
{
    DspId id;
    ModuleMaker make;
};

// Creates modules by module id for the algorithm loaders. The process-wide object holds no state:
// callers make sure it exists (instance) and then call the static createModule. The factory knows the
// module graph's own classes; every other area of modules registers its classes once, before the
// first module of theirs is made (registerEngineModules in lighting/EngineModules.h does it for the
// whole engine).
class DspModuleFactory : public QObject
{
public:
    DspModuleFactory();

    static void instance();

    // A new module of the class the table gives for id, with its default name, built for parent
    // (never null) at the sample rate; null for an id the table does not hold or whose class is not
    // part of this build. The caller owns the module.
    static ADspModule* createModule (CompoundModule* parent, DspId id, unsigned sampleRate);

    // The row of id, or null when the table does not hold it.
    static const ModuleIdRow* findRow (DspId id);
    static std::span<const ModuleIdRow> table();
    // Whether the class of id's row is part of this build.
    static bool isBuilt (DspId id);

    // Adds the makers of an area; ids the table does not hold and null makers are left out. A second
    // registration of an id replaces the first.
    static void registerModules (const std::vector<ModuleRegistration>& registrations);

    static DspModuleFactory* mfinst;
};
