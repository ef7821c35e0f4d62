# The two bundles, built from the same sources:
#   Pellaro          VST3 effect, stereo in and out, MIDI in
#   Pellaro (inst)   VST2 instrument with the controller-host function table
# Both link one copy of the JUCE modules (pellaro_juce_bundle) and compile only JUCE's plug-in
# client and the processor (whose name is the bundle's) themselves; the editor window and its panels
# are compiled once for both (pellaro_bundle_editor), the controls and the look-and-feel come from
# pellaro_gui, the effect shapes from pellaro_video and everything else from pellaro_engine, the same
# libraries the tests link.

# JUCE's VST2 client wants the SDK's two headers; Debian's fst provides compatible ones, and
# plugin/vst2/Vst2Opcodes.h gives the numbers fst leaves as placeholders the values hosts use.
set(PELLARO_VST2_SDK ${PROJECT_BINARY_DIR}/vst2sdk)
file(MAKE_DIRECTORY ${PELLARO_VST2_SDK}/pluginterfaces/vst2.x)
foreach(header aeffect.h aeffectx.h)
  file(CONFIGURE OUTPUT ${PELLARO_VST2_SDK}/pluginterfaces/vst2.x/${header}
       CONTENT "#pragma once\n#include \"${PROJECT_SOURCE_DIR}/plugin/vst2/Vst2Opcodes.h\"\n")
endforeach()
juce_set_vst2_sdk_path(${PELLARO_VST2_SDK})
pkg_check_modules(FST REQUIRED IMPORTED_TARGET fst)
# JUCE's VST2 hosting (pellaro_juce_host) reads the same headers.
target_include_directories(pellaro_juce_host PRIVATE ${PELLARO_VST2_SDK})
target_link_libraries(pellaro_juce_host PRIVATE PkgConfig::FST)

# plugin/ holds only what a host touches: the processor (compiled by each bundle), the editor window
# (pellaro_bundle_editor, cmake/PellaroGui.cmake) and the clients (plugin/vst2 of the instrument
# bundle, plugin/vst3 of the effect bundle). The services below them are part of pellaro_engine, their
# scripting is pellaro_scripting.

# JUCE's own plug-in client source sets up its includes itself: no precompiled header in front of it.
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_utils.cpp"
  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

# The VST2 category follows IS_SYNTH (JUCE's own choice: synth or effect). JUCE writes a category
# given here into a definition unevaluated, so none is given.
function(pellaro_add_bundle target)
  cmake_parse_arguments(B "" "PRODUCT_NAME;PLUGIN_CODE;FORMAT;IS_SYNTH;INSTRUMENT;RESOURCES" "" ${ARGN})
  if(NOT B_RESOURCES)
    set(B_RESOURCES pellaro_binary_data)
  endif()
  juce_add_plugin(${target}
    COMPANY_NAME "Harnwick"
    PRODUCT_NAME "${B_PRODUCT_NAME}"
    PLUGIN_NAME "${B_PRODUCT_NAME}"
    PLUGIN_MANUFACTURER_CODE Harn
    PLUGIN_CODE ${B_PLUGIN_CODE}
    FORMATS ${B_FORMAT}
    IS_SYNTH ${B_IS_SYNTH}
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/plugin/PluginProcessor.cpp
                 $<TARGET_OBJECTS:pellaro_bundle_editor>)
  target_compile_definitions(${target} PUBLIC
    ${PELLARO_JUCE_SETTINGS}
    JUCE_VST3_CAN_REPLACE_VST2=0
    PELLARO_INSTRUMENT_BUILD=${B_INSTRUMENT})
  pellaro_precompile_juce(${target} GUI)
  pellaro_unity(${target})
  # JUCE after our libraries: the engine uses JUCE code (the DSP module) that the bundle's own code
  # does not, and the linker looks for it only in what comes later.
  # The resources first: a test bundle's own (below) take the place of the shipped ones.
  target_link_libraries(${target} PRIVATE ${B_RESOURCES} pellaro_video_panels pellaro_gui pellaro_video_display pellaro_video pellaro_scripting pellaro_engine
    pellaro_juce_bundle
    PkgConfig::FST
    juce::juce_recommended_config_flags juce::juce_recommended_lto_flags)
endfunction()

pellaro_add_bundle(Pellaro PRODUCT_NAME "Pellaro" PLUGIN_CODE Plro FORMAT VST3 IS_SYNTH FALSE INSTRUMENT 0)
pellaro_add_bundle(PellaroInst PRODUCT_NAME "Pellaro (inst)" PLUGIN_CODE LzkI FORMAT VST IS_SYNTH TRUE INSTRUMENT 1)
set(PELLARO_BUNDLE_CLIENTS "VST:VST2:PellaroInst_VST:vst2/InstrumentVstClient" "VST3:VST3:Pellaro_VST3:vst3/EffectVst3Client")

# The host test's own pair of bundles, never installed: the same bundles with a graph of their own
# in place of the shipped one (tests/host/compressor/Pellaro.pub: a compressor between the graph's
# ends whose "Oversample" switch, the one host parameter, changes the latency while playing). Their
# resources are the shipped ones in the same order, that algorithm first: the resource table and the
# algorithm come from the test's library, linked before the shipped one, every other resource from
# whichever the linker reaches first (the two hold the same bytes). The host test builds them.
set(compressor_resources ${PELLARO_RESOURCE_FILES})
list(REMOVE_ITEM compressor_resources ${PROJECT_SOURCE_DIR}/resources/Pellaro.pub)
set(compressor_resources ${PROJECT_SOURCE_DIR}/tests/host/compressor/Pellaro.pub ${compressor_resources})
juce_add_binary_data(pellaro_binary_data_compressor SOURCES ${compressor_resources})
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_pellaro_binary_data_compressor/JuceLibraryCode/BinaryData1.cpp
  APPEND DEPENDS ${compressor_resources})
pellaro_add_bundle(PellaroCompressor PRODUCT_NAME "Pellaro" PLUGIN_CODE PlrC FORMAT VST3 IS_SYNTH FALSE INSTRUMENT 0
                   RESOURCES pellaro_binary_data_compressor)
pellaro_add_bundle(PellaroCompressorInst PRODUCT_NAME "Pellaro (inst)" PLUGIN_CODE LzkC FORMAT VST IS_SYNTH TRUE
                   INSTRUMENT 1 RESOURCES pellaro_binary_data_compressor)
list(APPEND PELLARO_BUNDLE_CLIENTS "VST:VST2:PellaroCompressorInst_VST:vst2/InstrumentVstClient"
     "VST3:VST3:PellaroCompressor_VST3:vst3/EffectVst3Client")
set_target_properties(pellaro_binary_data_compressor PellaroCompressor PellaroCompressor_VST3 PellaroCompressorInst
                      PellaroCompressorInst_VST PROPERTIES EXCLUDE_FROM_ALL TRUE)
# The VST3 client is compiled from a copy the build makes of JUCE's, with two changes: its reader of
# a saved state's private trailer runs only on a state that vst3_state::stateTrailerIsSound passes
# (plugin/vst3/StateTrailerCheck.h), and its edit controller asks the host to read the parameter
# values again after a state as a message of its own, never inside the host's call
# (plugin/vst3/ValuesRestart.h). The copy reaches JUCE's headers from its own folder. A JUCE whose
# client differs where a change goes stops the configuration here.
set(vst3_client_source "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")
set(vst3_client_copy "${PROJECT_BINARY_DIR}/vst3client/juce_VST3_Wrapper.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${vst3_client_source}")
file(READ "${vst3_client_source}" vst3_client)
# Replaces the one place of the client that holds `old` with `new`.
function(pellaro_change_client old new what)
  string(FIND "${vst3_client}" "${old}" first)
  string(FIND "${vst3_client}" "${old}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "JUCE's VST3 client (${vst3_client_source}) has no single ${what}")
  endif()
  string(REPLACE "${old}" "${new}" changed "${vst3_client}")
  set(vst3_client "${changed}" PARENT_SCOPE)
endfunction()
set(state_reader "    void setStateInformation (const void* data, int sizeAsInt)\n    {\n")
pellaro_change_client("${state_reader}"
  "${state_reader}        if (! vst3_state::stateTrailerIsSound (data, sizeAsInt))\n            return;\n\n"
  "state reader to guard")
set(values_restart "        if (auto* handler = getComponentHandler())\n            handler->restartComponent (Vst::kParamValuesChanged);\n\n        return Vst::EditController::setComponentState (stream);\n")
pellaro_change_client("${values_restart}"
  "        valuesRestart.request();\n\n        return Vst::EditController::setComponentState (stream);\n"
  "restart after the component's state")
set(restarter "    ComponentRestarter componentRestarter { *this };\n")
pellaro_change_client("${restarter}"
  "${restarter}    vst3_state::ValuesRestart<JuceVST3EditController> valuesRestart { *this, Vst::kParamValuesChanged };\n"
  "component restarter to place the values restart beside")
string(REGEX REPLACE "#include \"\\.\\./utility/([A-Za-z_]+\\.h)\""
       "#include <juce_audio_plugin_client/utility/\\1>" vst3_client "${vst3_client}")
file(WRITE "${vst3_client_copy}.new" "${vst3_client}")
file(COPY_FILE "${vst3_client_copy}.new" "${vst3_client_copy}" ONLY_IF_DIFFERENT)
file(REMOVE "${vst3_client_copy}.new")

# Each bundle compiles JUCE's client itself (plugin/vst2, plugin/vst3): the entry points make the
# X server's window-manager atoms before JUCE opens the display, and the instrument's also hand the
# host the controller-host function table. The clients' own translation units are left out.
foreach(pair IN LISTS PELLARO_BUNDLE_CLIENTS)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 kind)
  list(GET pair 1 unit)
  list(GET pair 2 bundle)
  list(GET pair 3 client)
  get_target_property(sources juce_audio_plugin_client_${kind} INTERFACE_SOURCES)
  list(FILTER sources EXCLUDE REGEX "/juce_audio_plugin_client_${unit}\\.cpp$")
  set_target_properties(juce_audio_plugin_client_${kind} PROPERTIES INTERFACE_SOURCES "${sources}")
  target_sources(${bundle} PRIVATE ${PROJECT_SOURCE_DIR}/plugin/${client}.cpp)
  if(kind STREQUAL "VST3")
    target_include_directories(${bundle} PRIVATE ${PROJECT_BINARY_DIR})
  endif()
  if(kind STREQUAL "VST")
    # The gate between the instrument's client and its host (plugin/vst2/HostCallGate.h).
    target_sources(${bundle} PRIVATE ${PROJECT_SOURCE_DIR}/plugin/vst2/HostCallGate.cpp)
    # VST2 hosts on Linux list the shared object by its file name: no "lib" prefix.
    set_target_properties(${bundle} PROPERTIES PREFIX "")
  endif()
  list(APPEND PELLARO_BUNDLE_FORMATS "${bundle}:${unit}")
endforeach()

# A host needs only the entry points. Everything else stays local to the bundle, also what hidden
# visibility cannot reach (standard-library template instances, the embedded resources).
foreach(pair IN LISTS PELLARO_BUNDLE_FORMATS)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 bundle)
  list(GET pair 1 format)
  string(TOLOWER "${format}" format)
  set(map ${PROJECT_SOURCE_DIR}/cmake/exports-${format}.map)
  target_link_options(${bundle} PRIVATE "LINKER:--version-script=${map}")
  # A guest starts no program in its host: fork(), system(), posix_spawn() and their kin called
  # anywhere in the bundle fail (plugin/ProgramStartsRefused.cpp, local to the bundle by the export
  # list above); the host's own are not touched. Defined, not wrapped: lld keeps a wrapped call's
  # import in the bundle's symbol table.
  target_sources(${bundle} PRIVATE ${PROJECT_SOURCE_DIR}/plugin/ProgramStartsRefused.cpp)
  # The Python interpreter outlives every instance and keeps pointers into the bundle (the _DmxApi
  # functions, the script thread): a host's unload must not unmap it.
  target_link_options(${bundle} PRIVATE "LINKER:-z,nodelete")
  set_property(TARGET ${bundle} APPEND PROPERTY LINK_DEPENDS ${map})
endforeach()

# Installed below the prefix, which scripts/build-and-install.sh sets to the home of the user who
# runs it: ~/.vst3 and ~/.vst are where hosts look by default.
install(DIRECTORY "${PROJECT_BINARY_DIR}/Pellaro_artefacts/$<CONFIG>/VST3/Pellaro.vst3"
        DESTINATION ".vst3" USE_SOURCE_PERMISSIONS)
install(FILES "$<TARGET_FILE:PellaroInst_VST>" DESTINATION ".vst")

# Headless host that loads both built bundles and checks what they do to audio; it also links the
# processor itself (pellaro_editor, cmake/PellaroGui.cmake), to drive it with test resources. Its own
# processor runs without scripting (tests/host defines the script host): the program must not hold
# libpython itself, so that what the bundles do to reach it is what the test sees.
add_executable(pellaro_host_test)
file(GLOB PELLARO_HOST_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/host/*.cpp)
target_sources(pellaro_host_test PRIVATE ${PELLARO_HOST_TEST_SOURCES})
target_include_directories(pellaro_host_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_include_directories(pellaro_host_test SYSTEM PRIVATE "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
target_compile_definitions(pellaro_host_test PRIVATE
  PELLARO_VST3_BUNDLE="${PROJECT_BINARY_DIR}/Pellaro_artefacts/$<CONFIG>/VST3/Pellaro.vst3"
  PELLARO_VST2_SO="$<TARGET_FILE:PellaroInst_VST>"
  PELLARO_COMPRESSOR_VST3_BUNDLE="${PROJECT_BINARY_DIR}/PellaroCompressor_artefacts/$<CONFIG>/VST3/Pellaro.vst3"
  PELLARO_COMPRESSOR_VST2_SO="$<TARGET_FILE:PellaroCompressorInst_VST>")
# The engine before JUCE: it uses JUCE code (the DSP module) that the processor does not. Xlib reads
# the editor's window back from the X server; XTest gives it a user's pointer input.
find_package(X11 REQUIRED)
target_link_libraries(pellaro_host_test PRIVATE pellaro_editor pellaro_engine pellaro_juce_host GTest::gtest
  ${CMAKE_DL_LIBS} PkgConfig::FST X11::X11 X11::Xtst)
# The program's own open() and pread() (tests/host/OpenLatch.cpp) stand in front of the C library's
# for the bundles it loads too; compiled alone, as it must not meet the fortified inline open().
set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/host/OpenLatch.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
  SKIP_PRECOMPILE_HEADERS ON)
target_link_options(pellaro_host_test PRIVATE -Wl,--export-dynamic-symbol=open -Wl,--export-dynamic-symbol=open64
  -Wl,--export-dynamic-symbol=pread -Wl,--export-dynamic-symbol=pread64)
# Likewise its own xcb_connect() and xcb_disconnect() (tests/host/XcbChatter.cpp), through which
# libX11 opens every display of the process, the bundles' too.
target_link_libraries(pellaro_host_test PRIVATE X11::xcb)
target_link_options(pellaro_host_test PRIVATE -Wl,--export-dynamic-symbol=xcb_connect
  -Wl,--export-dynamic-symbol=xcb_connect_to_display_with_auth_info -Wl,--export-dynamic-symbol=xcb_disconnect)
add_dependencies(pellaro_host_test Pellaro_VST3 PellaroInst_VST PellaroCompressor_VST3 PellaroCompressorInst_VST)
pellaro_precompile_juce(pellaro_host_test GUI HEADERS <gtest/gtest.h>)
pellaro_unity(pellaro_host_test)
pellaro_test_optimisation(pellaro_host_test)

# A VST2 host built on JUCE's own hosting (pellaro_juce_host), against the instrument's VST2 headers
# (the numbers hosts use): it creates the instrument, reads every parameter, runs and deletes it,
# again and again.
add_executable(pellaro_juce_vst2_host_test ${PROJECT_SOURCE_DIR}/tests/vst2host/JuceVst2HostTest.cpp)
target_compile_definitions(pellaro_juce_vst2_host_test PRIVATE PELLARO_VST2_SO="$<TARGET_FILE:PellaroInst_VST>")
target_link_libraries(pellaro_juce_vst2_host_test PRIVATE pellaro_juce_host GTest::gtest)
add_dependencies(pellaro_juce_vst2_host_test PellaroInst_VST)
pellaro_test_optimisation(pellaro_juce_vst2_host_test)

# processBlock of the whole plug-in (the processor linked into a console program, as in the host
# test) at host block sizes 32 to 4096.
if(PELLARO_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(bench_PluginProcessBlock ${PROJECT_SOURCE_DIR}/bench/plugin/PluginProcessBlockBench.cpp)
  target_link_libraries(bench_PluginProcessBlock PRIVATE pellaro_editor pellaro_scripting pellaro_engine pellaro_juce_host
    benchmark::benchmark)
endif()
