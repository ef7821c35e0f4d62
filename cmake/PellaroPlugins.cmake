# The two bundles, built from the same sources:
#   Pellaro          VST3 effect, stereo in and out, MIDI in
#   Pellaro (inst)   VST2 instrument with the controller-host function table
# Each juce_add_plugin compiles its own copy of the JUCE modules; everything else comes from
# pellaro_engine.

# JUCE's VST2 client wants the SDK's two headers; Debian's fst provides compatible ones.
set(PELLARO_VST2_SDK ${PROJECT_BINARY_DIR}/vst2sdk)
file(MAKE_DIRECTORY ${PELLARO_VST2_SDK}/pluginterfaces/vst2.x)
file(WRITE ${PELLARO_VST2_SDK}/pluginterfaces/vst2.x/aeffect.h "#pragma once\n#include <fst/aeffect.h>\n")
file(WRITE ${PELLARO_VST2_SDK}/pluginterfaces/vst2.x/aeffectx.h "#pragma once\n#include <fst/aeffectx.h>\n")
juce_set_vst2_sdk_path(${PELLARO_VST2_SDK})
pkg_check_modules(FST REQUIRED IMPORTED_TARGET fst)

file(GLOB_RECURSE PELLARO_PLUGIN_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/plugin/*.cpp
  ${PROJECT_SOURCE_DIR}/gui/*.cpp
  ${PROJECT_SOURCE_DIR}/editor/*.cpp
  ${PROJECT_SOURCE_DIR}/video/*.cpp)
# plugin/core is part of pellaro_engine, plugin/scripting is pellaro_scripting.
list(FILTER PELLARO_PLUGIN_SOURCES EXCLUDE REGEX "/plugin/(core|scripting)/")

# Only the modules the bundles use: every module is compiled once per bundle.
set(PELLARO_PLUGIN_MODULES juce_audio_processors juce_gui_extra juce_core juce_events
    juce_data_structures juce_audio_basics juce_audio_formats juce_dsp)

function(pellaro_add_bundle target)
  cmake_parse_arguments(B "" "PRODUCT_NAME;PLUGIN_CODE;FORMAT;IS_SYNTH;INSTRUMENT" "" ${ARGN})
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
    VST2_CATEGORY $<IF:$<BOOL:${B_IS_SYNTH}>,kPlugCategSynth,kPlugCategEffect>
    COPY_PLUGIN_AFTER_BUILD FALSE)
  target_sources(${target} PRIVATE ${PELLARO_PLUGIN_SOURCES})
  target_compile_definitions(${target} PUBLIC
    ${PELLARO_JUCE_SETTINGS}
    JUCE_VST3_CAN_REPLACE_VST2=0
    PELLARO_INSTRUMENT_BUILD=${B_INSTRUMENT})
  foreach(m IN LISTS PELLARO_PLUGIN_MODULES)
    target_link_libraries(${target} PRIVATE juce::${m})
  endforeach()
  target_link_libraries(${target} PRIVATE pellaro_engine pellaro_scripting pellaro_binary_data PkgConfig::FST
    juce::juce_recommended_config_flags juce::juce_recommended_lto_flags)
endfunction()

pellaro_add_bundle(Pellaro PRODUCT_NAME "Pellaro" PLUGIN_CODE Plro FORMAT VST3 IS_SYNTH FALSE INSTRUMENT 0)
pellaro_add_bundle(PellaroInst PRODUCT_NAME "Pellaro (inst)" PLUGIN_CODE Plri FORMAT VST IS_SYNTH TRUE INSTRUMENT 1)
# VST2 hosts on Linux list the shared object by its file name: no "lib" prefix.
set_target_properties(PellaroInst_VST PROPERTIES PREFIX "")

# A host needs only the entry points. Everything else stays local to the bundle, also what hidden
# visibility cannot reach (standard-library template instances, the embedded resources).
foreach(pair IN ITEMS "Pellaro_VST3:vst3" "PellaroInst_VST:vst2")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 bundle)
  list(GET pair 1 format)
  set(map ${PROJECT_SOURCE_DIR}/cmake/exports-${format}.map)
  target_link_options(${bundle} PRIVATE "LINKER:--version-script=${map}")
  # The Python interpreter outlives every instance and keeps pointers into the bundle (the _DmxApi
  # functions, the script thread): a host's unload must not unmap it.
  target_link_options(${bundle} PRIVATE "LINKER:-z,nodelete")
  set_property(TARGET ${bundle} APPEND PROPERTY LINK_DEPENDS ${map})
  # The bundle's own code (with its copy of the JUCE modules) is read once more after the engine,
  # so that what only the engine uses of JUCE (the DSP module) is found there too.
  string(REGEX REPLACE "_[^_]+$" "" shared ${bundle})
  target_link_libraries(${bundle} PRIVATE pellaro_engine "$<TARGET_FILE:${shared}>")
endforeach()

install(DIRECTORY "${PROJECT_BINARY_DIR}/Pellaro_artefacts/$<CONFIG>/VST3/Pellaro.vst3"
        DESTINATION "$ENV{HOME}/.vst3" USE_SOURCE_PERMISSIONS)
install(FILES "$<TARGET_FILE:PellaroInst_VST>" DESTINATION "$ENV{HOME}/.vst")

# Headless host that loads both built bundles and checks what they do to audio; it also builds the
# processor itself, to drive it with test resources. Its own processor runs without scripting
# (tests/host defines the script host): the program must not hold libpython itself, so that what the
# bundles do to reach it is what the test sees.
juce_add_console_app(pellaro_host_test PRODUCT_NAME "pellaro_host_test")
file(GLOB PELLARO_HOST_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/host/*.cpp)
target_sources(pellaro_host_test PRIVATE ${PELLARO_HOST_TEST_SOURCES} ${PROJECT_SOURCE_DIR}/plugin/PluginProcessor.cpp
  ${PROJECT_SOURCE_DIR}/plugin/LumorLookAndFeel.cpp)
target_include_directories(pellaro_host_test PRIVATE ${PROJECT_SOURCE_DIR}/tests
  "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
target_compile_definitions(pellaro_host_test PRIVATE
  ${PELLARO_JUCE_SETTINGS}
  JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_VST=0 JUCE_STANDALONE_APPLICATION=1 JucePlugin_Name="Pellaro"
  JUCE_MODAL_LOOPS_PERMITTED=1
  PELLARO_VST3_BUNDLE="${PROJECT_BINARY_DIR}/Pellaro_artefacts/$<CONFIG>/VST3/Pellaro.vst3"
  PELLARO_VST2_SO="$<TARGET_FILE:PellaroInst_VST>")
target_link_libraries(pellaro_host_test PRIVATE juce::juce_audio_processors juce::juce_audio_formats juce::juce_dsp
  pellaro_engine pellaro_binary_data GTest::gtest ${CMAKE_DL_LIBS} PkgConfig::FST juce::juce_recommended_config_flags)
add_dependencies(pellaro_host_test Pellaro_VST3 PellaroInst_VST)

# processBlock of the whole plug-in (the processor built into a console program, as in the host
# test) at host block sizes 32 to 4096. It compiles its own copy of the JUCE GUI and plug-in modules,
# so it is left out of the default build: `cmake --build build --target bench_PluginProcessBlock`.
if(PELLARO_BENCH)
  find_package(benchmark REQUIRED)
  juce_add_console_app(bench_PluginProcessBlock PRODUCT_NAME "bench_PluginProcessBlock")
  set_target_properties(bench_PluginProcessBlock PROPERTIES EXCLUDE_FROM_ALL TRUE)
  target_sources(bench_PluginProcessBlock PRIVATE ${PROJECT_SOURCE_DIR}/bench/plugin/PluginProcessBlockBench.cpp
    ${PROJECT_SOURCE_DIR}/plugin/PluginProcessor.cpp ${PROJECT_SOURCE_DIR}/plugin/LumorLookAndFeel.cpp)
  target_compile_definitions(bench_PluginProcessBlock PRIVATE
    ${PELLARO_JUCE_SETTINGS}
    JUCE_PLUGINHOST_VST3=0 JUCE_PLUGINHOST_VST=0 JUCE_STANDALONE_APPLICATION=1 JucePlugin_Name="Pellaro")
  target_link_libraries(bench_PluginProcessBlock PRIVATE juce::juce_audio_processors juce::juce_dsp pellaro_engine
    pellaro_scripting pellaro_binary_data benchmark::benchmark juce::juce_recommended_config_flags)
endif()
