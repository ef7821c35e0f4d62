# Embedded resources: pellaro_binary_data holds them as JUCE binary data (BinaryData::
# getNamedResource). The bundles link it, and so do the tests, so both read the same bytes under
# the same names. "Pellaro.pub" becomes the resource "Pellaro_pub", the embedded algorithm;
# resources/make_algorithm.py writes that file. "Pellaro.prefs" becomes "Pellaro_prefs", the GUI
# preferences (for now only the host-parameter order and the hidden parameters).

set(PELLARO_RESOURCE_FILES ${PROJECT_SOURCE_DIR}/resources/Pellaro.pub ${PROJECT_SOURCE_DIR}/resources/Pellaro.prefs)

juce_add_binary_data(pellaro_binary_data SOURCES ${PELLARO_RESOURCE_FILES})
# juceaide's step depends only on its list of files: make it run again when a file changes.
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_pellaro_binary_data/JuceLibraryCode/BinaryData1.cpp
  APPEND DEPENDS ${PELLARO_RESOURCE_FILES})

# The headless engine host of the tests and benchmarks (not part of a bundle): the engine built from
# the embedded algorithm and driven without a plug-in host.
if(PELLARO_TESTS OR PELLARO_BENCH)
  add_library(pellaro_engine_host STATIC ${PROJECT_SOURCE_DIR}/tests/support/EngineHost.cpp)
  target_include_directories(pellaro_engine_host PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(pellaro_engine_host PUBLIC pellaro_engine pellaro_binary_data pellaro_juce_light)
endif()
