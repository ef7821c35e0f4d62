# Every folder tests/<area>/ becomes one GoogleTest program test_<area>; tests/support/ is a
# library of shared fixtures and fakes that every test program links; tests/fuzz/ holds the
# libFuzzer targets (cmake/PellaroFuzz.cmake).
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB PELLARO_SUPPORT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
list(REMOVE_ITEM PELLARO_SUPPORT_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/EngineHost.cpp)
add_library(pellaro_test_support STATIC ${PELLARO_SUPPORT_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(pellaro_test_support PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(pellaro_test_support PUBLIC pellaro_engine_host pellaro_engine pellaro_juce_light GTest::gtest
  GTest::gmock)
target_compile_definitions(pellaro_test_support PUBLIC
  PELLARO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" PELLARO_BINARY_DIR="${PROJECT_BINARY_DIR}")

# The engine's test programs start from GoogleTest's main with the engine's modules registered.
add_library(pellaro_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/main/TestMain.cpp)
target_link_libraries(pellaro_test_main PUBLIC pellaro_test_support)

# The test programs ctest runs under the label "engine": the sanitizer tree builds just these
# (scripts/run-tests.sh builds this target there).
add_custom_target(pellaro_engine_tests)

# The tests that start threads, their own or the product's (drivers, decoders, renderers, script
# threads, an "audio thread" beside the message thread): ctest labels them "threads" as well, and
# the ThreadSanitizer tree builds only their programs (target pellaro_thread_tests) and runs only
# them (scripts/run-tests.sh). A test that starts a thread belongs here, as program:Suite.Test;
# Suite.* names every test of a suite, a trailing * any ending of a name.
set(PELLARO_THREAD_TESTS
  test_framework:ApplyFixture.RequestsFromAnotherThread*
  test_framework:ControllerFixture.ChangesFromAnotherThreadActInTheNextPassInTheirOrder
  test_framework:ControllerFixture.OwnThreadChangeFollowsTheWaitingOnes
  test_framework:MeteredLock.*
  test_framework:PublicAndOutside.*
  test_framework:PublishedCopiesReaders.*
  test_framework:ReaderPhases.*
  test_framework:HostileShow.*
  test_framework:DeepShow.*
  test_framework:CostlyShow.*
  test_framework:InstallDirPublished.*
  test_framework:KernelAndWalk/BeneathPublicFolder.*
  test_framework:PeriodicWork.*
  test_framework:EndOnMessageThread.*
  test_framework:Observable.ListChangesOnOneThreadWhileAnotherNotifies
  test_framework:StatusParamThreads.*
  test_lighting:ArtNetSender.RebuildingWhileTheThreadSendsIsSafe
  test_lighting:DmxChannelModule.MappingIsPublishedAndFollowsTheValue
  test_lighting:DmxChannelModule.UpdatesAllocateNothing
  test_lighting:DmxConfigRefused.*
  test_lighting:DmxHandlerSingleton.*
  test_lighting:DmxHandlerStop.*
  test_lighting:DmxHandlerSystem.*
  test_lighting:DmxSequencer.TicksAllocateNothing
  test_lighting:GlobalFixture.ChangesFromAnotherThreadWaitForTheBackgroundPass
  test_lighting:ScriptRig.PlayingAllocatesNothing
  test_lighting:UsbDmxSearchSystem.*
  test_lighting:UsbDmxSearchThreads.*
  test_lighting:UsbWriteDeadline.StopDuringAWriteThatCannotFinishIsQuick
  test_modules:ChaosTest.PublishingWhileFiringIsSafe
  test_modules:Compressor.RebuildsOnAnotherThreadReadWholeCurves
  test_modules:ControlOscillators.SpeedFromAnotherThread
  test_modules:CrossoverTest.RetuneFromAnotherThreadDoesNotOverlapProcessing
  test_modules:DynamicsTest.BackgroundPassBesideTheAudioThread
  test_modules:MeterTest.ReadingsWhileTheAudioThreadCaptures
  test_modules:QrMultitracker.StripMeterFollowsTheScrollAndMissingMetersAreSkipped
  test_modules:Recorder.SecondsFromEitherThreadWhileRecordingAndPlaying
  test_modules:SimpleDelay.EditsFromAnotherThreadDuringAudio
  test_modules:XYControlTest.ListsReplacedWhileAnotherThreadRelays
  test_platform:ForkedChildren.AForkFromASignalHandlerInTheMiddleOfARegistrationReturns
  test_platform:FtdiD2xx.ListsDevicesWithoutErrorAndCannotOpenPastTheList
  test_services:AudioAllocation.ProgramSetOnAnotherThreadAllocatesNothing
  test_services:ControllerHostApi.*
  test_services:ControllerHostThreads.*
  test_services:MidiFixture.RoutingChangesWhileTheAudioThreadDispatches
  test_services:PluginEngineStart.*
  test_services:PublicFolderLock.AHolderLeftBehindIsWaitedForABoundedTime
  test_services:UserSettings.AFileThatCanNeitherBeReadNorSetAsideStaysAsItWas
  test_services:Programs.ProgramsSetOnAnotherThreadDuringShowLoads
  test_sampler:MmSamplerAudioThread.*
  test_sampler:SamplerReactions.ChangesFromAnotherThreadWaitForTheBackgroundPass
  test_sampler:Store.RemovedLayeredSampleOutlivesItsVoices
  test_scripting:ScriptRun.OnlyTheRunningScriptCallsDmxApi
  test_scripting:ScriptThread.*
  test_scripting_BadStartupScriptTest:BadStartupScript.PublicFolderWithCharactersBeyondAscii
  test_scripting_HostEnvironmentTest:HostEnvironment.*
  test_scripting_NoStandardLibraryTest:NoStandardLibrary.*
  test_scripting_RunBoundTest:RunBound.*
  test_video:EffectsThreads.*
  test_video:FxProperty.EvaluationDuringEditsAndLoadsOnAnotherThread
  test_video:FxText.TextChangesWhileTheRenderThreadDraws
  test_video:FxImageDecoding.*
  test_video:FxVPX.*
  test_video:HostState.*
  test_video:MediaFolderPublished.*
  test_video:MediaUsage.PresetsFromThePresetWriterAreRead
  test_video:ProjectedArea.PresetThroughTheUniverseKeepsEveryShapeInOrder
  test_video:SceneEditing.MediaShapesWaitForTheMediaFolderCheck
  test_vst2gate:HostCallGate.*)
add_custom_target(pellaro_thread_tests)

# The ThreadSanitizer tree runs only the tests of PELLARO_THREAD_TESTS: there a test program compiles
# only its files that define one of them, and its files that define no test at all (helpers).
# A definition whose name is not on the line of its suite keeps its file. (The tree's check that
# every entry names a test of its program, thread_tests_listed, runs with them.)
function(pellaro_keep_thread_test_sources program sources_var)
  set(patterns "")
  foreach(entry IN LISTS PELLARO_THREAD_TESTS)
    # Prefix/Suite.Name/parameter for the instances of a parameterised test.
    if(entry MATCHES "^${program}:([A-Za-z0-9_]+/)?([A-Za-z0-9_]+)\\.([^/]+)")
      string(REPLACE "*" "[A-Za-z0-9_]*" name "${CMAKE_MATCH_3}")
      list(APPEND patterns "\\([ \t]*${CMAKE_MATCH_2}[ \t]*,[ \t]*(${name}[ \t]*\\)|$)")
    endif()
  endforeach()
  if(NOT patterns)
    return()
  endif()
  set(kept "")
  foreach(src IN LISTS ${sources_var})
    file(STRINGS "${src}" definitions REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
    set(keep TRUE)
    if(definitions)
      set(keep FALSE)
      foreach(definition IN LISTS definitions)
        foreach(pattern IN LISTS patterns)
          if(definition MATCHES "${pattern}")
            set(keep TRUE)
          endif()
        endforeach()
      endforeach()
    endif()
    if(keep)
      list(APPEND kept "${src}")
    endif()
  endforeach()
  set(${sources_var} "${kept}" PARENT_SCOPE)
endfunction()

# Labels a program's tests once they are discovered, on the names discovery lists in
# <program>_TESTS (a list of labels does not pass through gtest_discover_tests' properties): every
# test gets labels, the threaded ones of PELLARO_THREAD_TESTS "threads" too.
function(pellaro_label_tests program labels)
  set(threaded "")
  foreach(entry IN LISTS PELLARO_THREAD_TESTS)
    if(entry MATCHES "^${program}:(.+)$")
      string(REPLACE "." "\\." pattern "${CMAKE_MATCH_1}")
      string(REPLACE "*" ".*" pattern "${pattern}")
      string(APPEND threaded "  if(test MATCHES [=[^${pattern}$]=])\n    set(test_labels \"${labels};threads\")\n  endif()\n")
    endif()
  endforeach()
  if(threaded AND TARGET ${program})
    add_dependencies(pellaro_thread_tests ${program})
  endif()
  set(script "${PROJECT_BINARY_DIR}/${program}_labels.cmake")
  file(WRITE "${script}"
    "foreach(test IN LISTS ${program}_TESTS)\n  set(test_labels \"${labels}\")\n${threaded}"
    "  set_tests_properties(\${test} PROPERTIES LABELS \"\${test_labels}\")\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# Areas whose programs link the GUI library (cmake/PellaroGui.cmake) instead of gtest's main.
# "desktop": the editor on an X server of the program's own with a window manager, driven by real
# X input (label "desktop").
set(PELLARO_GUI_TEST_AREAS gui editor gl fxpanels desktop)

file(GLOB PELLARO_TEST_AREAS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*)
foreach(area_dir IN LISTS PELLARO_TEST_AREAS)
  get_filename_component(area ${area_dir} NAME)
  if(NOT IS_DIRECTORY ${area_dir} OR area STREQUAL "support" OR area STREQUAL "host"
     OR area STREQUAL "fixtures" OR area STREQUAL "fuzz" OR area STREQUAL "scripting"
     OR area STREQUAL "vst2host")
    continue()
  endif()
  file(GLOB_RECURSE area_sources CONFIGURE_DEPENDS ${area_dir}/*.cpp)
  # tests/<area>/display/: tests of the parts that need JUCE's window modules (pellaro_video_display),
  # only in trees with the GUI library; the sanitizer tree leaves them out.
  if(NOT TARGET pellaro_gui)
    list(FILTER area_sources EXCLUDE REGEX "^${area_dir}/display/")
  endif()
  set(all_area_sources ${area_sources})
  if(PELLARO_TSAN)
    pellaro_keep_thread_test_sources(test_${area} area_sources)
  endif()
  if(NOT area_sources)
    continue()
  endif()
  if(area IN_LIST PELLARO_GUI_TEST_AREAS)
    # Controls and panels: built with the bundles, run under a display (Xvfb).
    if(NOT TARGET pellaro_gui)
      continue()
    endif()
    add_executable(test_${area} ${area_sources})
    if(area STREQUAL "desktop")
      target_link_libraries(test_${area} PRIVATE pellaro_desktop_test_support)
    else()
      target_link_libraries(test_${area} PRIVATE pellaro_gui_test_support)
    endif()
    if(area IN_LIST PELLARO_EDITOR_TEST_AREAS)
      target_link_libraries(test_${area} PRIVATE pellaro_editor)
    endif()
    if(area STREQUAL "fxpanels")
      target_link_libraries(test_${area} PRIVATE pellaro_video_panels)
    endif()
    if(area STREQUAL "gui")
      # XCB: a round trip through the connection's XCB side, as an OpenGL driver makes one.
      find_package(X11 REQUIRED)
      target_link_libraries(test_${area} PRIVATE X11::X11_xcb X11::xcb)
    endif()
    set(area_label "gui")
    if(area STREQUAL "desktop")
      set(area_label "desktop")
    endif()
    if(area STREQUAL "gl")
      # The OpenGL renderer on the display (Xvfb with Mesa's software OpenGL in the test runs).
      # Xlib: the projector test listens for what a window manager would be asked.
      find_package(X11 REQUIRED)
      target_link_libraries(test_${area} PRIVATE pellaro_video_display X11::X11)
      set(area_label "gui;gl")
    endif()
  else()
    add_executable(test_${area} ${area_sources})
    target_link_libraries(test_${area} PRIVATE pellaro_test_main)
    set(area_label "engine")
    add_dependencies(pellaro_engine_tests test_${area})
    if(area STREQUAL "video")
      # Effect shapes draw with JUCE's graphics but need no display: the sanitizer pass runs them too
      # (all but tests/video/display/: the projector window, its panel and the bundles' effects host).
      target_link_libraries(test_${area} PRIVATE pellaro_video)
      if(TARGET pellaro_gui)
        target_link_libraries(test_${area} PRIVATE pellaro_video_display)
      endif()
      set(area_label "engine;video")
    endif()
  endif()
  # A precompiled header of the test programs' own: a program compiles position-independent for an
  # executable, the support library for a library, and clang takes no header from one for the other.
  # The engine's programs are compiled alike and share one; each GUI program has its own.
  if(area_label MATCHES "^engine" AND PELLARO_ENGINE_TEST_PCH)
    pellaro_precompile_juce(test_${area} REUSE_FROM ${PELLARO_ENGINE_TEST_PCH})
  else()
    pellaro_precompile_juce(test_${area} HEADERS <gtest/gtest.h> <gmock/gmock.h>)
    if(area_label MATCHES "^engine")
      set(PELLARO_ENGINE_TEST_PCH test_${area})
    endif()
  endif()
  pellaro_unity(test_${area} GROUPED_AS ${all_area_sources})
  pellaro_test_optimisation(test_${area})
  gtest_discover_tests(test_${area} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "PELLARO_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp")
  pellaro_label_tests(test_${area} "${area_label}")
endforeach()

# The instrument's VST2 gate between client and host (plugin/vst2/HostCallGate.cpp), in front of a
# client and a host of the test's own; compiled alone, as in the bundle.
if(TARGET test_vst2gate)
  if(NOT TARGET PkgConfig::FST)
    pkg_check_modules(FST REQUIRED IMPORTED_TARGET fst)
  endif()
  set(gate ${PROJECT_SOURCE_DIR}/plugin/vst2/HostCallGate.cpp)
  target_sources(test_vst2gate PRIVATE ${gate})
  set_property(SOURCE ${gate} TARGET_DIRECTORY test_vst2gate PROPERTY SKIP_PRECOMPILE_HEADERS ON)
  set_property(SOURCE ${gate} TARGET_DIRECTORY test_vst2gate PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
  target_link_libraries(test_vst2gate PRIVATE PkgConfig::FST)
endif()

# Every desktop test once more on a display without OpenGL (an X server without GLX, as some remote
# desktops are): the editor and the projector window draw with JUCE's own renderer, whose round trips
# to the server read the user's keys and clicks ahead of JUCE's event handling.
if(TARGET test_desktop)
  add_test(NAME desktop_without_opengl COMMAND test_desktop)
  set_tests_properties(desktop_without_opengl PROPERTIES LABELS desktop
    ENVIRONMENT "PELLARO_DESKTOP_WITHOUT_OPENGL=1;PELLARO_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp")
endif()

# The desktop tests of a workspace switch once more under i3, a tiling window manager that marks
# the windows of a workspace it leaves withdrawn and unmaps only their frames.
if(TARGET test_desktop)
  add_test(NAME desktop_tiling_window_manager COMMAND test_desktop --gtest_filter=WorkspaceSwitch.*)
  set_tests_properties(desktop_tiling_window_manager PROPERTIES LABELS desktop
    ENVIRONMENT "PELLARO_DESKTOP_WINDOW_MANAGER=i3;PELLARO_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp")
endif()

# The sample-file tests compare the readers with libsndfile's, which also writes the formats JUCE
# cannot (a test-only dependency).
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
if(TARGET test_sampler)
  target_link_libraries(test_sampler PRIVATE PkgConfig::SNDFILE)
endif()

# Python scripting: tests/scripting/*.cpp is one program; every file of tests/scripting/startup/ is
# a program of its own, as each wants the interpreter's first start in its process. Labelled
# "scripting", not "engine": the interpreter is never shut down, so a leak checker is no judge of
# them, and the sanitizer tree leaves them out.
if(NOT PELLARO_FUZZ AND NOT PELLARO_SANITIZE)
  function(pellaro_scripting_test program)
    add_executable(${program} ${ARGN})
    pellaro_test_optimisation(${program})
    target_link_libraries(${program} PRIVATE pellaro_scripting pellaro_test_main)
    gtest_discover_tests(${program} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "PELLARO_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp")
    pellaro_label_tests(${program} "scripting")
  endfunction()
  file(GLOB PELLARO_SCRIPTING_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/scripting/*.cpp)
  if(PELLARO_TSAN)
    pellaro_keep_thread_test_sources(test_scripting PELLARO_SCRIPTING_TEST_SOURCES)
  endif()
  pellaro_scripting_test(test_scripting ${PELLARO_SCRIPTING_TEST_SOURCES})
  file(GLOB PELLARO_STARTUP_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/scripting/startup/*.cpp)
  foreach(src IN LISTS PELLARO_STARTUP_TEST_SOURCES)
    get_filename_component(name ${src} NAME_WE)
    pellaro_scripting_test(test_scripting_${name} ${src})
  endforeach()
endif()

# Every entry of PELLARO_THREAD_TESTS names a test of its program, in a tree that builds them all.
if(NOT PELLARO_FUZZ AND NOT PELLARO_SANITIZE)
  set(thread_tests "")
  foreach(entry IN LISTS PELLARO_THREAD_TESTS)
    string(REGEX MATCH "^([^:]+):(.+)$" parts "${entry}")
    if(TARGET ${CMAKE_MATCH_1})
      string(APPEND thread_tests "$<TARGET_FILE:${CMAKE_MATCH_1}> ${CMAKE_MATCH_2}\n")
    else()
      string(APPEND thread_tests "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
    endif()
  endforeach()
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/thread-tests.txt" CONTENT "${thread_tests}")
  add_test(NAME thread_tests_listed COMMAND ${CMAKE_COMMAND} -DENTRIES_FILE=${PROJECT_BINARY_DIR}/thread-tests.txt
           -P ${PROJECT_SOURCE_DIR}/cmake/CheckThreadTests.cmake)
  set(listed_labels lists)
  if(PELLARO_TSAN)
    list(APPEND listed_labels threads)
  endif()
  set_tests_properties(thread_tests_listed PROPERTIES LABELS "${listed_labels}")
endif()

# The audio paths with AVX and AVX-512 forms run their tests once more on each narrower form, which
# processors without those sets take.
set(PELLARO_NARROW_SIMD_TESTS
  "test_modules|FiltDesign.*:Filt.*:LimiterForms*:LimiterTest.*:LimiterModuleTest.*:CrossoverTest.*"
  "test_lighting|DmxUniverseBands.*"
  "test_engine|EmbeddedEngine.Audio*")
foreach(level IN ITEMS sse2 avx)
  foreach(entry IN LISTS PELLARO_NARROW_SIMD_TESTS)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 program)
    list(GET entry 1 filter)
    add_test(NAME ${program}_${level} COMMAND ${program} --gtest_filter=${filter})
    set_tests_properties(${program}_${level} PROPERTIES LABELS "engine"
      ENVIRONMENT "PELLARO_SIMD=${level};PELLARO_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp")
  endforeach()
endforeach()

# The committed algorithm text must be what its generator writes.
find_program(PELLARO_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(PELLARO_PYTHON3)
  add_test(NAME algorithm_text_generated
    COMMAND ${PELLARO_PYTHON3} ${PROJECT_SOURCE_DIR}/resources/make_algorithm.py --check
            ${PROJECT_SOURCE_DIR}/resources/Pellaro.pub)
  set_tests_properties(algorithm_text_generated PROPERTIES LABELS "engine")
endif()

# The layers of the tree: every include points down (scripts/check-layers.py), and the check itself
# catches one that points up.
if(PELLARO_PYTHON3)
  add_test(NAME layers_point_down COMMAND ${PELLARO_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/check-layers.py)
  add_test(NAME layer_check_finds_upward_includes
    COMMAND ${PELLARO_PYTHON3} ${PROJECT_SOURCE_DIR}/tests/layout/check_layers_test.py)
  set_tests_properties(layers_point_down layer_check_finds_upward_includes PROPERTIES LABELS "layout")
endif()

# The install command run again and again into a home of its own: our fixture profiles the user left
# as they were follow each release, the user's changes stay.
add_test(NAME install_library_upgrade COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/library-upgrade.sh)
set_tests_properties(install_library_upgrade PROPERTIES LABELS "install")

if(TARGET pellaro_host_test)
  add_test(NAME host_test COMMAND pellaro_host_test --gtest_filter=-HostCycles.*:HeadlessStoppedLoop.*:HeadlessDeadDisplay.*:ControllerHostBigShow.*:HostTest.Vst2InstanceEndsWithItsWindowsUp*:HostTest.Vst3EndsWithWindowsOfThePluginUp:Vst2EditorInHost.*:Vst2EditorBesideXcbThread.*:HostTest.Vst3EditorHidden*)
  set_tests_properties(host_test PROPERTIES LABELS "plugin" TIMEOUT 300)
  # Both bundles ended by their hosts with windows of the plug-in up (the VST2 instrument by a host
  # laid out as Ardour): a process of its own (the media window's first-time tip comes once per
  # process), on an X server of its own, where its clicks reach no other program's windows and its
  # windows meet no other test's.
  add_test(NAME host_end_with_windows_up COMMAND ${PROJECT_SOURCE_DIR}/tests/host/on-bare-x.sh $<TARGET_FILE:pellaro_host_test>
    "--gtest_filter=HostTest.Vst2InstanceEndsWithItsWindowsUp*:HostTest.Vst3EndsWithWindowsOfThePluginUp")
  set_tests_properties(host_end_with_windows_up PROPERTIES LABELS "plugin" TIMEOUT 300)
  # The VST2 instrument's editor in a host laid out as Ardour that hides it, beside a second
  # instance's, and opened and closed while the show plays; the VST3's hidden and removed: on an X
  # server of its own, as above.
  add_test(NAME host_editor_windows COMMAND ${PROJECT_SOURCE_DIR}/tests/host/on-bare-x.sh $<TARGET_FILE:pellaro_host_test>
    "--gtest_filter=Vst2EditorInHost.*:HostTest.Vst3EditorHidden*")
  set_tests_properties(host_editor_windows PROPERTIES LABELS "plugin" TIMEOUT 300)
  # The VST2 instrument's editor beside a thread sending XCB requests on every X connection of the
  # process, as an OpenGL driver does from the thread that draws: on an X server of its own without
  # GLX, where the editor draws without OpenGL, so that the only requests on the plug-in's connection
  # besides that thread's are the plug-in's own. (JUCE's OpenGL context takes Xlib's lock around
  # each GLX call, whose requests go through XCB: beside a thread that sends XCB requests without
  # the lock, that is JUCE's to answer for, and the context's own drawing thread never meets it.)
  add_test(NAME host_editor_beside_xcb_thread COMMAND ${PROJECT_SOURCE_DIR}/tests/host/on-bare-x.sh --no-glx
    $<TARGET_FILE:pellaro_host_test> "--gtest_filter=Vst2EditorBesideXcbThread.*")
  set_tests_properties(host_editor_beside_xcb_thread PROPERTIES LABELS "plugin;threads" TIMEOUT 300)
  # The processor after the message loop was told to stop, which is for good in a process: a
  # program run of its own.
  add_test(NAME host_headless_stopped_loop COMMAND pellaro_host_test --gtest_filter=HeadlessStoppedLoop.*)
  set_tests_properties(host_headless_stopped_loop PROPERTIES LABELS "plugin;threads" TIMEOUT 300)
  # The processor with DISPLAY naming a dead server, in a process where nothing else went to a display.
  add_test(NAME host_headless_dead_display COMMAND pellaro_host_test --gtest_filter=HeadlessDeadDisplay.*)
  set_tests_properties(host_headless_dead_display PROPERTIES LABELS "plugin;threads" TIMEOUT 300
    ENVIRONMENT "PELLARO_PLAIN_X_HOST=1")
  # A controlling host's calls from its own threads while the instrument loads a show of 100,000
  # presets (a process of its own: the load takes a while on a busy machine).
  add_test(NAME host_controller_big_show COMMAND pellaro_host_test --gtest_filter=ControllerHostBigShow.*)
  set_tests_properties(host_controller_big_show PROPERTIES LABELS "plugin" TIMEOUT 600)
  # Host processes side by side (copies of the program), each creating, running and deleting both
  # bundles again and again (tests/host/HostCycles.h says how often).
  add_test(NAME host_cycles COMMAND pellaro_host_test --gtest_filter=HostCycles.SideBySideHostProcesses)
  set_tests_properties(host_cycles PROPERTIES LABELS "plugin" TIMEOUT 900)
  # The instrument in a VST2 host built on JUCE's hosting, again and again.
  add_test(NAME host_juce_vst2 COMMAND pellaro_juce_vst2_host_test)
  set_tests_properties(host_juce_vst2 PROPERTIES LABELS "plugin" TIMEOUT 300)
  # A plain host (no X error handler, no window-manager atoms of its own) on an X server of its own
  # without a window manager: both bundles load, run, open their editors and unload.
  add_test(NAME host_bare_x COMMAND ${PROJECT_SOURCE_DIR}/tests/host/on-bare-x.sh $<TARGET_FILE:pellaro_host_test>
    "--gtest_filter=HostTest.Vst3BundleLoadsAndRunsTheEngine:HostTest.Vst3EditorOpensOnTheDisplayAndClosesCleanly:HostTest.Vst2InstrumentStartsItsEngineOnceAndUnloadsCleanly:HostTest.Vst2EditorOpensInTheHostsWindowAndClosesCleanly")
  set_tests_properties(host_bare_x PROPERTIES LABELS "plugin" TIMEOUT 300 ENVIRONMENT "PELLARO_PLAIN_X_HOST=1")
  # Bad displays, for the same plain host: one that refuses OpenGL, one that DISPLAY names but no
  # server holds, none at all; the bundles load, run and unload again and again all the same.
  set(host_runs "--gtest_filter=HostTest.Vst3BundleLoadsAndRunsTheEngine:HostCycles.Vst3CreateRunDelete:HostCycles.Vst2CreateRunDelete")
  foreach(case no-glx no-server no-display)
    string(REPLACE "-" "_" name "host_${case}")
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/host/on-bare-x.sh --${case} $<TARGET_FILE:pellaro_host_test> ${host_runs})
    set_tests_properties(${name} PROPERTIES LABELS "plugin" TIMEOUT 300 ENVIRONMENT "PELLARO_PLAIN_X_HOST=1")
  endforeach()
  # The VST3 in Ardour's headless Lua session, on an X server without a window manager.
  find_program(PELLARO_ARDOUR_LUA NAMES ardour7-lua ardour8-lua)
  if(PELLARO_ARDOUR_LUA)
    add_test(NAME host_ardour_bare_x COMMAND ${PROJECT_SOURCE_DIR}/tests/host/on-bare-x.sh
      ${PROJECT_SOURCE_DIR}/tests/host/in-ardour.sh ${PELLARO_ARDOUR_LUA}
      "${PROJECT_BINARY_DIR}/Pellaro_artefacts/$<CONFIG>/VST3/Pellaro.vst3")
    set_tests_properties(host_ardour_bare_x PROPERTIES LABELS "plugin" TIMEOUT 300)
  endif()
endif()
