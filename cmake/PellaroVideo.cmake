# The video effects library (video/): effect shapes, their animated properties and the scene format.
# It needs JUCE's graphics (the GUI layer, cmake/PellaroJuce.cmake) but no display or plug-in client,
# so it builds in every tree; tests/video (label "video") and the effect fuzzers link it.

# The system libraries the video sources call (the bundles, which compile those sources themselves,
# link them too): fontconfig for the text shape's font substitutes; libvpx, libwebm's parser and
# libyuv for the video decoder (tests also encode with libvpx); libpng and libjpeg for pictures.
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
add_library(pellaro_video_system INTERFACE)
target_link_libraries(pellaro_video_system INTERFACE PkgConfig::FONTCONFIG vpx webm yuv png jpeg)

file(GLOB PELLARO_VIDEO_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/video/*.cpp)
add_library(pellaro_video STATIC ${PELLARO_VIDEO_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(pellaro_video PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pellaro_video PUBLIC pellaro_engine pellaro_juce_gui pellaro_video_system)
target_compile_options(pellaro_video PRIVATE -Wall -Wextra -Wno-unused-parameter)
