# Embedded resources: pellaro_binary_data holds them as JUCE binary data (BinaryData::
# getNamedResource). The bundles link it, and so do the tests, so both read the same bytes under
# the same names. "Pellaro.pub" becomes the resource "Pellaro_pub", the embedded algorithm;
# resources/make_algorithm.py writes that file. "Pellaro.prefs" becomes "Pellaro_prefs", the GUI
# preferences. "statuslamp_off.png" and "statuslamp_on.png" become "statuslamp_off_png" and
# "statuslamp_on_png"; "pellarologo.png" (resources/make_logo.py) "pellarologo_png", the control
# strip's logo; "next.png" and "prev.png" (resources/make_editor_images.py) the editor's step arrows.
# The effect panels' pictures (resources/make_fx_icons.py) become "speaker_png",
# "speakershadow_png", "oscillate_png", "oscillateshadow_png", "noise_png" (the grain of section
# titles) and "eye2_png" (the Effects list's visibility mark). The stage plot's button pictures
# (resources/make_stage_icons.py) become "eye_png", "monitor_png", "edit_png", "new_png",
# "keyboard_png", "smaller_png", "bigger_png", "text_png", "beams_png", "bucket_png", "layout_png",
# "crop_png" and "bin_png".

# The panels' status lamp (unlit, lit) is drawn by resources/make_lamps.py into the build tree, the
# logo by resources/make_logo.py. JUCE wants the files to exist when the project is configured, so
# they are drawn then, and again whenever a script changes.
find_program(PELLARO_RESOURCE_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(PELLARO_GENERATED_RESOURCES ${PROJECT_BINARY_DIR}/generated-resources)
# The scripts share resources/pngfile.py; -B keeps Python's byte-code cache out of the sources.
foreach(script IN ITEMS make_lamps.py make_logo.py make_editor_images.py make_fx_icons.py make_stage_icons.py)
  execute_process(COMMAND ${PELLARO_RESOURCE_PYTHON3} -B ${PROJECT_SOURCE_DIR}/resources/${script}
                          ${PELLARO_GENERATED_RESOURCES}
                  RESULT_VARIABLE drawing_result)
  if(NOT drawing_result EQUAL 0)
    message(FATAL_ERROR "resources/${script} failed: ${drawing_result}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/${script})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/pngfile.py)

set(PELLARO_RESOURCE_FILES ${PROJECT_SOURCE_DIR}/resources/Pellaro.pub ${PROJECT_SOURCE_DIR}/resources/Pellaro.prefs
    ${PELLARO_GENERATED_RESOURCES}/statuslamp_off.png ${PELLARO_GENERATED_RESOURCES}/statuslamp_on.png
    ${PELLARO_GENERATED_RESOURCES}/pellarologo.png ${PELLARO_GENERATED_RESOURCES}/next.png
    ${PELLARO_GENERATED_RESOURCES}/prev.png
    ${PELLARO_GENERATED_RESOURCES}/speaker.png ${PELLARO_GENERATED_RESOURCES}/speakershadow.png
    ${PELLARO_GENERATED_RESOURCES}/oscillate.png ${PELLARO_GENERATED_RESOURCES}/oscillateshadow.png
    ${PELLARO_GENERATED_RESOURCES}/noise.png ${PELLARO_GENERATED_RESOURCES}/eye2.png)
foreach(picture IN ITEMS eye monitor edit new keyboard smaller bigger text beams bucket layout crop bin)
  list(APPEND PELLARO_RESOURCE_FILES ${PELLARO_GENERATED_RESOURCES}/${picture}.png)
endforeach()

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
