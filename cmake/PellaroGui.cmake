# The published-parameter controls (gui/) and the look-and-feel, as a library for the programs that
# test them; the bundles compile the same sources into themselves.
#   pellaro_juce_gui: JUCE's graphics and component modules, compiled once, on top of
#                     pellaro_juce_light (which the modules build on), for every GUI test program;
#   pellaro_gui:      gui/*.cpp and the look-and-feel of plugin/.

set(PELLARO_JUCE_GUI_MODULES juce_graphics juce_gui_basics)

add_library(pellaro_juce_gui STATIC)
foreach(m IN LISTS PELLARO_JUCE_GUI_MODULES)
  # Only the module's own source: the modules below it come from pellaro_juce_light.
  get_target_property(module_sources juce::${m} INTERFACE_SOURCES)
  target_sources(pellaro_juce_gui PRIVATE ${module_sources})
  target_compile_definitions(pellaro_juce_gui PUBLIC JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()
target_compile_definitions(pellaro_juce_gui PRIVATE ${PELLARO_JUCE_SETTINGS} JUCE_STANDALONE_APPLICATION=0)
target_link_libraries(pellaro_juce_gui PUBLIC pellaro_juce_light juce::pkgconfig_juce_graphics_LINUX_DEPS
  juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

file(GLOB PELLARO_GUI_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/gui/*.cpp)
add_library(pellaro_gui STATIC ${PELLARO_GUI_SOURCES} ${PROJECT_SOURCE_DIR}/plugin/LumorLookAndFeel.cpp)
target_link_libraries(pellaro_gui PUBLIC pellaro_engine pellaro_binary_data pellaro_juce_gui)
target_compile_options(pellaro_gui PRIVATE -Wall -Wextra -Wno-unused-parameter)

# What the GUI test programs share: their main (JUCE's message thread set up around the tests) and
# the helpers of tests/support/gui.
if(PELLARO_TESTS)
  file(GLOB PELLARO_GUI_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/gui/*.cpp)
  add_library(pellaro_gui_test_support STATIC ${PELLARO_GUI_TEST_SUPPORT_SOURCES})
  target_link_libraries(pellaro_gui_test_support PUBLIC pellaro_gui pellaro_test_support)
endif()
