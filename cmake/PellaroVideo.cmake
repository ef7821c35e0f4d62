# The video effects library (video/): effect shapes, their animated properties and the scene format.
# It needs JUCE's graphics (the GUI layer, cmake/PellaroJuce.cmake) but no display or plug-in client,
# so it builds in every tree; tests/video (label "video") and the effect fuzzers link it.

file(GLOB PELLARO_VIDEO_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/video/*.cpp)
add_library(pellaro_video STATIC ${PELLARO_VIDEO_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(pellaro_video PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pellaro_video PUBLIC pellaro_engine pellaro_juce_gui)
target_compile_options(pellaro_video PRIVATE -Wall -Wextra -Wno-unused-parameter)
pellaro_unity(pellaro_video)
