# The video effects library (video/): effect shapes, their animated properties, the scene format,
# the software renderer and the video decoder. It draws with JUCE's graphics into images and needs no
# window, display or plug-in client (pellaro_juce_graphics, cmake/PellaroJuce.cmake), so it builds in
# every tree; tests/video (label "video") and the effect fuzzers link it.

# The system libraries the video sources call (whoever links the library gets them): fontconfig for
# the text shape's font substitutes; libvpx, libwebm's parser and libyuv for the video decoder (tests
# also encode with libvpx); libpng, libjpeg-turbo and giflib for pictures.
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
add_library(pellaro_video_system INTERFACE)
target_link_libraries(pellaro_video_system INTERFACE PkgConfig::FONTCONFIG vpx webm yuv png jpeg gif)

# The parts that open windows or OpenGL contexts: the effects editor's main panel, the OpenGL pixel
# mapper, the projector window and its panel, the X11 desktop queries and the bundles' effects host
# that picks a renderer. They need JUCE's window modules (pellaro_juce_gui): the bundles, the editor,
# the GUI tests and the display benchmarks link pellaro_video_display; the sanitizer tree never
# builds it.
set(PELLARO_VIDEO_DISPLAY_SOURCES
  ${PROJECT_SOURCE_DIR}/video/BundleEffectsHost.cpp
  ${PROJECT_SOURCE_DIR}/video/FxMainPanel.cpp
  ${PROJECT_SOURCE_DIR}/video/PixelMapperOGL.cpp
  ${PROJECT_SOURCE_DIR}/video/VideoOutput.cpp
  ${PROJECT_SOURCE_DIR}/video/VideoPanel.cpp
  ${PROJECT_SOURCE_DIR}/video/X11Desktop.cpp)

file(GLOB PELLARO_VIDEO_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/video/*.cpp)
list(REMOVE_ITEM PELLARO_VIDEO_SOURCES ${PELLARO_VIDEO_DISPLAY_SOURCES})
add_library(pellaro_video STATIC ${PELLARO_VIDEO_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(pellaro_video PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pellaro_video PUBLIC pellaro_engine pellaro_juce_graphics pellaro_video_system)
pellaro_unity(pellaro_video)

add_library(pellaro_video_display STATIC ${PELLARO_VIDEO_DISPLAY_SOURCES})
target_link_libraries(pellaro_video_display PUBLIC pellaro_video pellaro_juce_gui)
# The projector window readies the desktop for itself (gui/DesktopWindows.h).
if(TARGET pellaro_gui)
  target_link_libraries(pellaro_video_display PUBLIC pellaro_gui)
endif()
set_target_properties(pellaro_video_display PROPERTIES EXCLUDE_FROM_ALL TRUE)
pellaro_unity(pellaro_video_display)

# The effect editor panels (video/panels/): the controls that edit shapes, on the editor's look and
# pictures, so only in trees with the GUI library.
# The panel tests (tests/fxpanels, label "gui") and the panel benchmark link them.
if(TARGET pellaro_gui)
  file(GLOB PELLARO_VIDEO_PANEL_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/video/panels/*.cpp)
  add_library(pellaro_video_panels STATIC ${PELLARO_VIDEO_PANEL_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(pellaro_video_panels PUBLIC pellaro_video_display pellaro_gui)
  pellaro_unity(pellaro_video_panels)
  if(TARGET bench_EffectPanelBench)
    target_link_libraries(bench_EffectPanelBench PRIVATE pellaro_video_panels)
  endif()
  # The media library's benchmark makes its videos with the tests' encoder and waits on the
  # message loop.
  if(TARGET bench_MediaThumbnailBench)
    target_link_libraries(bench_MediaThumbnailBench PRIVATE pellaro_video_panels)
    target_include_directories(bench_MediaThumbnailBench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(bench_MediaThumbnailBench PRIVATE ${PELLARO_JUCE_MODAL_LOOPS})
  endif()
endif()
