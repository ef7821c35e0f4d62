# The video effects library (video/): effect shapes, their animated properties and the scene format.
# It needs JUCE's graphics but no display or plug-in client, so it builds in every tree; tests/video
# (label "video") and the effect fuzzers link it.

if(TARGET pellaro_juce_gui)
  set(PELLARO_VIDEO_JUCE pellaro_juce_gui)
else()
  # Trees without the GUI library (no plug-ins: the sanitizer and fuzzing tree): juce_graphics' own
  # sources on top of the headless modules, compiled once.
  add_library(pellaro_juce_graphics STATIC)
  get_target_property(graphics_sources juce::juce_graphics INTERFACE_SOURCES)
  target_sources(pellaro_juce_graphics PRIVATE ${graphics_sources})
  get_target_property(graphics_needs juce::juce_graphics INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS graphics_needs)
    if(NOT lib MATCHES "^juce::juce_")
      target_link_libraries(pellaro_juce_graphics PUBLIC ${lib})
    endif()
  endforeach()
  target_compile_definitions(pellaro_juce_graphics PRIVATE ${PELLARO_JUCE_SETTINGS} JUCE_STANDALONE_APPLICATION=0
                             PUBLIC JUCE_MODULE_AVAILABLE_juce_graphics=1)
  # Debian's JUCE reads PNG and JPEG images with the system's libraries.
  target_link_libraries(pellaro_juce_graphics PUBLIC pellaro_juce_light juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
  set_target_properties(pellaro_juce_graphics PROPERTIES INTERFACE_SOURCES "")
  set(PELLARO_VIDEO_JUCE pellaro_juce_graphics)
endif()

file(GLOB PELLARO_VIDEO_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/video/*.cpp)
add_library(pellaro_video STATIC ${PELLARO_VIDEO_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(pellaro_video PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pellaro_video PUBLIC pellaro_engine ${PELLARO_VIDEO_JUCE})
target_compile_options(pellaro_video PRIVATE -Wall -Wextra -Wno-unused-parameter)
