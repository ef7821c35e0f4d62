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

# Areas whose programs link the GUI library (cmake/PellaroGui.cmake) instead of gtest's main.
# "desktop": the editor on an X server of the program's own with a window manager, driven by real
# X input (label "desktop").
set(PELLARO_GUI_TEST_AREAS gui editor gl fxpanels desktop)

file(GLOB PELLARO_TEST_AREAS LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*)
foreach(area_dir IN LISTS PELLARO_TEST_AREAS)
  get_filename_component(area ${area_dir} NAME)
  if(NOT IS_DIRECTORY ${area_dir} OR area STREQUAL "support" OR area STREQUAL "host"
     OR area STREQUAL "fixtures" OR area STREQUAL "fuzz" OR area STREQUAL "scripting")
    continue()
  endif()
  file(GLOB_RECURSE area_sources CONFIGURE_DEPENDS ${area_dir}/*.cpp)
  # tests/<area>/display/: tests of the parts that need JUCE's window modules (pellaro_video_display),
  # only in trees with the GUI library; the sanitizer tree leaves them out.
  if(NOT TARGET pellaro_gui)
    list(FILTER area_sources EXCLUDE REGEX "^${area_dir}/display/")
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
  pellaro_unity(test_${area} GROUP_SIZE 16)
  pellaro_test_optimisation(test_${area})
  gtest_discover_tests(test_${area} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "PELLARO_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp")
  # The labels are set once the tests are discovered, on the names discovery lists in
  # test_<area>_TESTS: a list of labels does not pass through gtest_discover_tests' properties.
  set(labels_script "${PROJECT_BINARY_DIR}/test_${area}_labels.cmake")
  file(WRITE "${labels_script}"
    "if(test_${area}_TESTS)\n  set_tests_properties(\${test_${area}_TESTS} PROPERTIES LABELS \"${area_label}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_script}")
endforeach()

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
      PROPERTIES LABELS "scripting" ENVIRONMENT "PELLARO_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp")
  endfunction()
  file(GLOB PELLARO_SCRIPTING_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/scripting/*.cpp)
  pellaro_scripting_test(test_scripting ${PELLARO_SCRIPTING_TEST_SOURCES})
  file(GLOB PELLARO_STARTUP_TEST_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/scripting/startup/*.cpp)
  foreach(src IN LISTS PELLARO_STARTUP_TEST_SOURCES)
    get_filename_component(name ${src} NAME_WE)
    pellaro_scripting_test(test_scripting_${name} ${src})
  endforeach()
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

if(TARGET pellaro_host_test)
  add_test(NAME host_test COMMAND pellaro_host_test)
  set_tests_properties(host_test PROPERTIES LABELS "plugin" TIMEOUT 300)
endif()
