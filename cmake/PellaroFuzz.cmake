# libFuzzer targets of the file readers (clang only): fuzz_<name> from tests/fuzz/<Name>Fuzz.cpp.
# Configure with CC=clang CXX=clang++ -DPELLARO_FUZZ=ON -DPELLARO_SANITIZE=ON and run a target with
# a time limit, e.g. fuzz_dmx_config -max_total_time=30.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "PELLARO_FUZZ needs clang (libFuzzer)")
endif()

# Coverage feedback from the engine's readers, not only from the targets.
target_compile_options(pellaro_engine PRIVATE -fsanitize=fuzzer-no-link)

file(GLOB PELLARO_FUZZ_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fuzz/*Fuzz.cpp)
foreach(source IN LISTS PELLARO_FUZZ_SOURCES)
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "Fuzz$" "" stem ${stem})
  string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" stem ${stem})
  string(TOLOWER "fuzz_${stem}" target)
  add_executable(${target} ${source})
  target_link_libraries(${target} PRIVATE pellaro_engine pellaro_juce_light)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endforeach()
