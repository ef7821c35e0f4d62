# libFuzzer targets (PELLARO_FUZZ=ON, clang): each tests/fuzz/*.cpp is one fuzzer, built with the
# whole build instrumented for coverage and the address and undefined-behaviour sanitizers.
add_custom_target(pellaro_fuzzers)
file(GLOB PELLARO_FUZZ_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fuzz/*.cpp)
foreach(src IN LISTS PELLARO_FUZZ_SOURCES)
  get_filename_component(name ${src} NAME_WE)
  add_executable(fuzz_${name} ${src})
  target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_${name} PRIVATE pellaro_engine pellaro_video pellaro_juce_light)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(pellaro_fuzzers fuzz_${name})
endforeach()

# The GUI preferences reader needs no display: its fuzzer compiles it on its own.
if(TARGET fuzz_GuiPrefsFuzz)
  target_sources(fuzz_GuiPrefsFuzz PRIVATE ${PROJECT_SOURCE_DIR}/gui/GuiPrefs.cpp)
endif()
