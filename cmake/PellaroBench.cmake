# Each bench/*.cpp is one Google Benchmark program. They are built but never run by the tests.
find_package(benchmark REQUIRED)
# Their main registers the engine's modules first, as the plug-in's start-up does.
add_library(pellaro_bench_main STATIC ${PROJECT_SOURCE_DIR}/bench/support/BenchMain.cpp)
target_link_libraries(pellaro_bench_main PUBLIC pellaro_engine benchmark::benchmark)
file(GLOB PELLARO_BENCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cpp)
foreach(src IN LISTS PELLARO_BENCH_SOURCES)
  get_filename_component(name ${src} NAME_WE)
  add_executable(bench_${name} ${src})
  # The engine host first: the engine code it pulls in must come before the JUCE code it needs.
  target_link_libraries(bench_${name} PRIVATE pellaro_engine_host pellaro_bench_main pellaro_engine pellaro_juce_light)
  target_compile_definitions(bench_${name} PRIVATE PELLARO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(name MATCHES "^(Effect|Video|EngineTick|DmxUniverse|EngineSixteen|HostState|PixelMapper|MediaScan|HostileMedia|CameraPhoto|Projector)")
    target_link_libraries(bench_${name} PRIVATE pellaro_video)
  endif()
  if(name MATCHES "^(PixelMapper|Projector)")
    # They wait for frames of an OpenGL context on the message loop.
    target_link_libraries(bench_${name} PRIVATE pellaro_video_display)
    target_compile_definitions(bench_${name} PRIVATE ${PELLARO_JUCE_MODAL_LOOPS})
  endif()
endforeach()
