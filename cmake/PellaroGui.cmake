# The published-parameter controls (gui/) and the look-and-feel, as a library for the programs that
# test them; the bundles compile the same sources into themselves.
#   pellaro_gui: gui/*.cpp and the look-and-feel of plugin/, on JUCE's GUI layer (pellaro_juce_gui,
#                cmake/PellaroJuce.cmake).

file(GLOB PELLARO_GUI_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/gui/*.cpp)
add_library(pellaro_gui STATIC ${PELLARO_GUI_SOURCES} ${PROJECT_SOURCE_DIR}/plugin/LumorLookAndFeel.cpp)
target_link_libraries(pellaro_gui PUBLIC pellaro_engine pellaro_binary_data pellaro_juce_gui)
target_compile_options(pellaro_gui PRIVATE -Wall -Wextra -Wno-unused-parameter)
pellaro_unity(pellaro_gui)

# What the GUI test programs share: their main (JUCE's message thread set up around the tests) and
# the helpers of tests/support/gui.
if(PELLARO_TESTS)
  file(GLOB PELLARO_GUI_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/gui/*.cpp)
  add_library(pellaro_gui_test_support STATIC ${PELLARO_GUI_TEST_SUPPORT_SOURCES})
  target_link_libraries(pellaro_gui_test_support PUBLIC pellaro_gui pellaro_test_support)
endif()
