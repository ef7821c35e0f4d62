#pragma once
// The VST2 types and numbers the instrument's client is compiled with: Debian's fst headers, with
// the numbers fst leaves as placeholders replaced by the ones hosts use.
//
// fst gives every opcode and constant it does not know a placeholder above 100000 (100000 + the
// line it is declared on). A client compiled with those sends "I/O changed" as 100186 where a host
// listens for 13, and never answers a host's "set bypass" (44) or "get tail size" (52). Each
// placeholder name is renamed on its way into fst's enums (the token fst pastes together is
// replaced again), and the name is then defined here with the public number, so every user of the
// name gets that number. The build's stand-ins for the SDK's aeffect.h and aeffectx.h include only
// this file (cmake/PellaroPlugins.cmake).
//
// JUCE includes those two headers inside its own namespace: this file declares nothing but fst's
// types and these constants, and includes nothing from the standard library.

#if defined(FST_fst_h_)
#error "fst was included before plugin/vst2/Vst2Opcodes.h: its placeholder numbers would stay"
#endif

#ifndef FST2VST
#define FST2VST 1
#endif

// fst's own placeholders keep their values under these names and are never used: each name fst
// pastes together is replaced once more on the way into its enums.
#define audioMasterIdle pellaroFstPlaceholder_audioMasterIdle
#define audioMasterPinConnected pellaroFstPlaceholder_audioMasterPinConnected
#define audioMasterSetTime pellaroFstPlaceholder_audioMasterSetTime
#define audioMasterGetNumAutomatableParameters pellaroFstPlaceholder_audioMasterGetNumAutomatableParameters
#define audioMasterGetParameterQuantization pellaroFstPlaceholder_audioMasterGetParameterQuantization
#define audioMasterIOChanged pellaroFstPlaceholder_audioMasterIOChanged
#define audioMasterNeedIdle pellaroFstPlaceholder_audioMasterNeedIdle
#define audioMasterGetInputLatency pellaroFstPlaceholder_audioMasterGetInputLatency
#define audioMasterGetOutputLatency pellaroFstPlaceholder_audioMasterGetOutputLatency
#define audioMasterGetPreviousPlug pellaroFstPlaceholder_audioMasterGetPreviousPlug
#define audioMasterGetNextPlug pellaroFstPlaceholder_audioMasterGetNextPlug
#define audioMasterWillReplaceOrAccumulate pellaroFstPlaceholder_audioMasterWillReplaceOrAccumulate
#define audioMasterGetAutomationState pellaroFstPlaceholder_audioMasterGetAutomationState
#define audioMasterOfflineStart pellaroFstPlaceholder_audioMasterOfflineStart
#define audioMasterOfflineRead pellaroFstPlaceholder_audioMasterOfflineRead
#define audioMasterOfflineWrite pellaroFstPlaceholder_audioMasterOfflineWrite
#define audioMasterOfflineGetCurrentPass pellaroFstPlaceholder_audioMasterOfflineGetCurrentPass
#define audioMasterOfflineGetCurrentMetaPass pellaroFstPlaceholder_audioMasterOfflineGetCurrentMetaPass
#define audioMasterSetOutputSampleRate pellaroFstPlaceholder_audioMasterSetOutputSampleRate
#define audioMasterGetOutputSpeakerArrangement pellaroFstPlaceholder_audioMasterGetOutputSpeakerArrangement
#define audioMasterVendorSpecific pellaroFstPlaceholder_audioMasterVendorSpecific
#define audioMasterSetIcon pellaroFstPlaceholder_audioMasterSetIcon
#define audioMasterGetLanguage pellaroFstPlaceholder_audioMasterGetLanguage
#define audioMasterOpenWindow pellaroFstPlaceholder_audioMasterOpenWindow
#define audioMasterCloseWindow pellaroFstPlaceholder_audioMasterCloseWindow
#define audioMasterGetDirectory pellaroFstPlaceholder_audioMasterGetDirectory
#define audioMasterUpdateDisplay pellaroFstPlaceholder_audioMasterUpdateDisplay
#define audioMasterOpenFileSelector pellaroFstPlaceholder_audioMasterOpenFileSelector
#define audioMasterCloseFileSelector pellaroFstPlaceholder_audioMasterCloseFileSelector
#define audioMasterEditFile pellaroFstPlaceholder_audioMasterEditFile
#define audioMasterGetChunkFile pellaroFstPlaceholder_audioMasterGetChunkFile
#define audioMasterGetInputSpeakerArrangement pellaroFstPlaceholder_audioMasterGetInputSpeakerArrangement
#define effEditDraw pellaroFstPlaceholder_effEditDraw
#define effEditMouse pellaroFstPlaceholder_effEditMouse
#define effEditTop pellaroFstPlaceholder_effEditTop
#define effEditSleep pellaroFstPlaceholder_effEditSleep
#define effConnectInput pellaroFstPlaceholder_effConnectInput
#define effConnectOutput pellaroFstPlaceholder_effConnectOutput
#define effSetBypass pellaroFstPlaceholder_effSetBypass
#define effGetTailSize pellaroFstPlaceholder_effGetTailSize
#define effIdle pellaroFstPlaceholder_effIdle
#define effKeysRequired pellaroFstPlaceholder_effKeysRequired
#define effBeginSetProgram pellaroFstPlaceholder_effBeginSetProgram
#define effEndSetProgram pellaroFstPlaceholder_effEndSetProgram
#define effGetNumMidiInputChannels pellaroFstPlaceholder_effGetNumMidiInputChannels
#define effGetNumMidiOutputChannels pellaroFstPlaceholder_effGetNumMidiOutputChannels
#define kVstPinIsActive pellaroFstPlaceholder_kVstPinIsActive
#define kVstPinIsStereo pellaroFstPlaceholder_kVstPinIsStereo
#define kVstPinUseSpeaker pellaroFstPlaceholder_kVstPinUseSpeaker
#define kVstAutomationReading pellaroFstPlaceholder_kVstAutomationReading
#define kVstAutomationWriting pellaroFstPlaceholder_kVstAutomationWriting
#define kVstSmpte24fps pellaroFstPlaceholder_kVstSmpte24fps
#define kVstSmpte25fps pellaroFstPlaceholder_kVstSmpte25fps
#define kVstSmpte2997fps pellaroFstPlaceholder_kVstSmpte2997fps
#define kVstSmpte30fps pellaroFstPlaceholder_kVstSmpte30fps
#define kVstSmpte2997dfps pellaroFstPlaceholder_kVstSmpte2997dfps
#define kVstSmpte30dfps pellaroFstPlaceholder_kVstSmpte30dfps
#define kVstSmpteFilm16mm pellaroFstPlaceholder_kVstSmpteFilm16mm
#define kVstSmpteFilm35mm pellaroFstPlaceholder_kVstSmpteFilm35mm
#define kVstSmpte239fps pellaroFstPlaceholder_kVstSmpte239fps
#define kVstSmpte249fps pellaroFstPlaceholder_kVstSmpte249fps
#define kVstSmpte599fps pellaroFstPlaceholder_kVstSmpte599fps
#define kVstSmpte60fps pellaroFstPlaceholder_kVstSmpte60fps

// fst declares the speaker arrangement with an open array of speakers; the interface's holds eight,
// and code written for it (JUCE's, in the client and in a JUCE host) allocates an arrangement of up
// to eight channels as one such record and writes its speakers into it. With fst's size that wrote
// 224 bytes past an 8-byte block for every stereo arrangement: the heap of the host's process was
// overwritten. The record is defined below with its eight speakers.
#define VstSpeakerArrangement pellaroFstPlaceholder_VstSpeakerArrangement

#include <fst/fst.h>

#undef VstSpeakerArrangement
struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};
static_assert (sizeof (VstSpeakerProperties) == 112, "a speaker record of the VST2 interface");

#undef audioMasterIdle
#undef audioMasterPinConnected
#undef audioMasterSetTime
#undef audioMasterGetNumAutomatableParameters
#undef audioMasterGetParameterQuantization
#undef audioMasterIOChanged
#undef audioMasterNeedIdle
#undef audioMasterGetInputLatency
#undef audioMasterGetOutputLatency
#undef audioMasterGetPreviousPlug
#undef audioMasterGetNextPlug
#undef audioMasterWillReplaceOrAccumulate
#undef audioMasterGetAutomationState
#undef audioMasterOfflineStart
#undef audioMasterOfflineRead
#undef audioMasterOfflineWrite
#undef audioMasterOfflineGetCurrentPass
#undef audioMasterOfflineGetCurrentMetaPass
#undef audioMasterSetOutputSampleRate
#undef audioMasterGetOutputSpeakerArrangement
#undef audioMasterVendorSpecific
#undef audioMasterSetIcon
#undef audioMasterGetLanguage
#undef audioMasterOpenWindow
#undef audioMasterCloseWindow
#undef audioMasterGetDirectory
#undef audioMasterUpdateDisplay
#undef audioMasterOpenFileSelector
#undef audioMasterCloseFileSelector
#undef audioMasterEditFile
#undef audioMasterGetChunkFile
#undef audioMasterGetInputSpeakerArrangement
#undef effEditDraw
#undef effEditMouse
#undef effEditTop
#undef effEditSleep
#undef effConnectInput
#undef effConnectOutput
#undef effSetBypass
#undef effGetTailSize
#undef effIdle
#undef effKeysRequired
#undef effBeginSetProgram
#undef effEndSetProgram
#undef effGetNumMidiInputChannels
#undef effGetNumMidiOutputChannels
#undef kVstPinIsActive
#undef kVstPinIsStereo
#undef kVstPinUseSpeaker
#undef kVstAutomationReading
#undef kVstAutomationWriting
#undef kVstSmpte24fps
#undef kVstSmpte25fps
#undef kVstSmpte2997fps
#undef kVstSmpte30fps
#undef kVstSmpte2997dfps
#undef kVstSmpte30dfps
#undef kVstSmpteFilm16mm
#undef kVstSmpteFilm35mm
#undef kVstSmpte239fps
#undef kVstSmpte249fps
#undef kVstSmpte599fps
#undef kVstSmpte60fps

// The public numbers. The opcodes are typed as fst's enums, so that code holding an opcode in a
// variable of that type (JUCE does) takes them as it took the enumerators.

// Host opcodes: what the client sends to its host.
constexpr t_fstHostOpcode audioMasterIdle = (t_fstHostOpcode) 3;
constexpr t_fstHostOpcode audioMasterPinConnected = (t_fstHostOpcode) 4;
constexpr t_fstHostOpcode audioMasterSetTime = (t_fstHostOpcode) 9;
constexpr t_fstHostOpcode audioMasterGetNumAutomatableParameters = (t_fstHostOpcode) 11;
constexpr t_fstHostOpcode audioMasterGetParameterQuantization = (t_fstHostOpcode) 12;
constexpr t_fstHostOpcode audioMasterIOChanged = (t_fstHostOpcode) 13;
constexpr t_fstHostOpcode audioMasterNeedIdle = (t_fstHostOpcode) 14;
constexpr t_fstHostOpcode audioMasterGetInputLatency = (t_fstHostOpcode) 18;
constexpr t_fstHostOpcode audioMasterGetOutputLatency = (t_fstHostOpcode) 19;
constexpr t_fstHostOpcode audioMasterGetPreviousPlug = (t_fstHostOpcode) 20;
constexpr t_fstHostOpcode audioMasterGetNextPlug = (t_fstHostOpcode) 21;
constexpr t_fstHostOpcode audioMasterWillReplaceOrAccumulate = (t_fstHostOpcode) 22;
constexpr t_fstHostOpcode audioMasterGetAutomationState = (t_fstHostOpcode) 24;
constexpr t_fstHostOpcode audioMasterOfflineStart = (t_fstHostOpcode) 25;
constexpr t_fstHostOpcode audioMasterOfflineRead = (t_fstHostOpcode) 26;
constexpr t_fstHostOpcode audioMasterOfflineWrite = (t_fstHostOpcode) 27;
constexpr t_fstHostOpcode audioMasterOfflineGetCurrentPass = (t_fstHostOpcode) 28;
constexpr t_fstHostOpcode audioMasterOfflineGetCurrentMetaPass = (t_fstHostOpcode) 29;
constexpr t_fstHostOpcode audioMasterSetOutputSampleRate = (t_fstHostOpcode) 30;
constexpr t_fstHostOpcode audioMasterGetOutputSpeakerArrangement = (t_fstHostOpcode) 31;
constexpr t_fstHostOpcode audioMasterVendorSpecific = (t_fstHostOpcode) 35;
constexpr t_fstHostOpcode audioMasterSetIcon = (t_fstHostOpcode) 36;
constexpr t_fstHostOpcode audioMasterGetLanguage = (t_fstHostOpcode) 38;
constexpr t_fstHostOpcode audioMasterOpenWindow = (t_fstHostOpcode) 39;
constexpr t_fstHostOpcode audioMasterCloseWindow = (t_fstHostOpcode) 40;
constexpr t_fstHostOpcode audioMasterGetDirectory = (t_fstHostOpcode) 41;
constexpr t_fstHostOpcode audioMasterUpdateDisplay = (t_fstHostOpcode) 42;
constexpr t_fstHostOpcode audioMasterOpenFileSelector = (t_fstHostOpcode) 45;
constexpr t_fstHostOpcode audioMasterCloseFileSelector = (t_fstHostOpcode) 46;
constexpr t_fstHostOpcode audioMasterEditFile = (t_fstHostOpcode) 47;
constexpr t_fstHostOpcode audioMasterGetChunkFile = (t_fstHostOpcode) 48;
constexpr t_fstHostOpcode audioMasterGetInputSpeakerArrangement = (t_fstHostOpcode) 49;

// Effect opcodes: what the client answers.
constexpr t_fstPluginOpcode effEditDraw = (t_fstPluginOpcode) 16;
constexpr t_fstPluginOpcode effEditMouse = (t_fstPluginOpcode) 17;
constexpr t_fstPluginOpcode effEditTop = (t_fstPluginOpcode) 20;
constexpr t_fstPluginOpcode effEditSleep = (t_fstPluginOpcode) 21;
constexpr t_fstPluginOpcode effConnectInput = (t_fstPluginOpcode) 31;
constexpr t_fstPluginOpcode effConnectOutput = (t_fstPluginOpcode) 32;
constexpr t_fstPluginOpcode effSetBypass = (t_fstPluginOpcode) 44;
constexpr t_fstPluginOpcode effGetTailSize = (t_fstPluginOpcode) 52;
constexpr t_fstPluginOpcode effIdle = (t_fstPluginOpcode) 53;
constexpr t_fstPluginOpcode effKeysRequired = (t_fstPluginOpcode) 57;
constexpr t_fstPluginOpcode effBeginSetProgram = (t_fstPluginOpcode) 67;
constexpr t_fstPluginOpcode effEndSetProgram = (t_fstPluginOpcode) 68;
constexpr t_fstPluginOpcode effGetNumMidiInputChannels = (t_fstPluginOpcode) 78;
constexpr t_fstPluginOpcode effGetNumMidiOutputChannels = (t_fstPluginOpcode) 79;

// Pin property flags (the client's answer on its inputs and outputs), the time-info flags of
// automation, and the SMPTE frame rates of the host's time info (which the client reads).
constexpr int kVstPinIsActive = 1 << 0;
constexpr int kVstPinIsStereo = 1 << 1;
constexpr int kVstPinUseSpeaker = 1 << 2;
constexpr int kVstAutomationWriting = 1 << 6;
constexpr int kVstAutomationReading = 1 << 7;
constexpr int kVstSmpte24fps = 0;
constexpr int kVstSmpte25fps = 1;
constexpr int kVstSmpte2997fps = 2;
constexpr int kVstSmpte30fps = 3;
constexpr int kVstSmpte2997dfps = 4;
constexpr int kVstSmpte30dfps = 5;
constexpr int kVstSmpteFilm16mm = 6;
constexpr int kVstSmpteFilm35mm = 7;
constexpr int kVstSmpte239fps = 10;
constexpr int kVstSmpte249fps = 11;
constexpr int kVstSmpte599fps = 12;
constexpr int kVstSmpte60fps = 13;
