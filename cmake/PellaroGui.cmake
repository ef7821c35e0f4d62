# The GUI layer (gui/): the published-parameter controls, the look-and-feel and the dialog interface
# that the editor and the effect panels ask through, on JUCE's GUI layer (pellaro_juce_gui,
# cmake/PellaroJuce.cmake). The bundles, the editor and the GUI tests link it.
file(GLOB PELLARO_GUI_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/gui/*.cpp)
add_library(pellaro_gui STATIC ${PELLARO_GUI_SOURCES})
target_link_libraries(pellaro_gui PUBLIC pellaro_engine pellaro_binary_data pellaro_juce_gui)
# gui/ asks the X server through Xlib on JUCE's connection, with checked requests
# (gui/CheckedXRequests.h: the display's own hooks; Xlib's process-wide error handler is never
# swapped). Package libx11-dev.
find_package(X11 REQUIRED)
target_link_libraries(pellaro_gui PUBLIC X11::X11)
pellaro_unity(pellaro_gui)

# The editor's panels (editor/) and its window (plugin/PluginEditor.cpp), compiled once with the
# bundles' settings: both bundles and pellaro_editor take these objects. No code of theirs depends on
# which bundle it is in; the bundle's name and kind reach only the processor, which each compiles
# itself. (The processes that link pellaro_editor may also host plug-ins and run modal loops: those
# settings only declare more of JUCE, cmake/PellaroJuce.cmake.)
file(GLOB PELLARO_EDITOR_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/editor/*.cpp)
add_library(pellaro_bundle_editor OBJECT ${PELLARO_EDITOR_SOURCES} ${PROJECT_SOURCE_DIR}/plugin/PluginEditor.cpp)
target_compile_definitions(pellaro_bundle_editor PRIVATE JUCE_VST3_CAN_REPLACE_VST2=0)
target_link_libraries(pellaro_bundle_editor PRIVATE pellaro_video_panels pellaro_gui pellaro_video_display pellaro_video pellaro_engine
  pellaro_binary_data pellaro_juce_bundle)
set_target_properties(pellaro_bundle_editor PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                      VISIBILITY_INLINES_HIDDEN ON)
pellaro_precompile_juce(pellaro_bundle_editor GUI)
pellaro_unity(pellaro_bundle_editor)

# The editor window with the processor, for the programs that open an editor in-process. Whoever
# links it defines the processor's script host (makeBundleScriptHost); the effects host comes with
# the video library.
add_library(pellaro_editor STATIC $<TARGET_OBJECTS:pellaro_bundle_editor> ${PROJECT_SOURCE_DIR}/plugin/PluginProcessor.cpp)
target_compile_definitions(pellaro_editor PUBLIC JucePlugin_Name="Pellaro")
target_link_libraries(pellaro_editor PUBLIC pellaro_video_panels pellaro_gui pellaro_video_display pellaro_video pellaro_juce_host)

# What the GUI test programs share: their main (JUCE's message thread set up around the tests) and
# the helpers of tests/support/gui.
if(PELLARO_TESTS)
  file(GLOB PELLARO_GUI_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/gui/*.cpp)
  add_library(pellaro_gui_test_support STATIC ${PELLARO_GUI_TEST_SUPPORT_SOURCES})
  target_link_libraries(pellaro_gui_test_support PUBLIC pellaro_gui pellaro_test_support)
  # The tests wait on the message loop (runDispatchLoopUntil, compiled in the headless layer).
  target_compile_definitions(pellaro_gui_test_support PUBLIC ${PELLARO_JUCE_MODAL_LOOPS})
  # GUI test areas that open the processor's editor link the editor too.
  set(PELLARO_EDITOR_TEST_AREAS editor desktop)

  # The desktop test programs (tests/desktop/): their main starts an X server of their own with a
  # window manager (Xvfb and openbox) and the tests drive it through XTest.
  find_package(X11 REQUIRED)
  if(NOT TARGET X11::Xtst)
    message(FATAL_ERROR "The desktop tests need libXtst (package libxtst-dev, scripts/install-deps.sh)")
  endif()
  file(GLOB PELLARO_DESKTOP_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/desktop/*.cpp)
  add_library(pellaro_desktop_test_support STATIC ${PELLARO_DESKTOP_TEST_SUPPORT_SOURCES})
  target_link_libraries(pellaro_desktop_test_support PUBLIC pellaro_gui pellaro_test_support X11::X11 X11::Xtst)
  target_compile_definitions(pellaro_desktop_test_support PUBLIC ${PELLARO_JUCE_MODAL_LOOPS})
endif()

# Benchmarks of the controls (bench/gui/*.cpp): each is one program with JUCE's GUI set up in its
# own main; run them under a display (Xvfb).
if(PELLARO_BENCH)
  find_package(benchmark REQUIRED)
  file(GLOB PELLARO_GUI_BENCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/gui/*.cpp)
  foreach(src IN LISTS PELLARO_GUI_BENCH_SOURCES)
    get_filename_component(name ${src} NAME_WE)
    add_executable(bench_${name} ${src})
    target_link_libraries(bench_${name} PRIVATE pellaro_gui pellaro_video benchmark::benchmark)
  endforeach()
  # Benchmarks of the editor window (bench/editor/*.cpp): each opens the processor's editor in-process.
  file(GLOB PELLARO_EDITOR_BENCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/editor/*.cpp)
  foreach(src IN LISTS PELLARO_EDITOR_BENCH_SOURCES)
    get_filename_component(name ${src} NAME_WE)
    add_executable(bench_${name} ${src})
    target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(bench_${name} PRIVATE PELLARO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    target_link_libraries(bench_${name} PRIVATE pellaro_editor benchmark::benchmark)
  endforeach()
endif()
