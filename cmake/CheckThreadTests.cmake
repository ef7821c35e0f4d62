# Run by ctest (test thread_tests_listed): fails when an entry of PELLARO_THREAD_TESTS names no test
# of its program (a test renamed or removed would otherwise drop out of the ThreadSanitizer pass
# unnoticed). ENTRIES_FILE holds one entry a line: the program's file, a space, the test's name.
#   cmake -DENTRIES_FILE=<file> -P CheckThreadTests.cmake
file(STRINGS "${ENTRIES_FILE}" entries)
set(unmatched "")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^(.+) ([^ ]+)$" parts "${entry}")
  set(program "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  set(listed "")
  if(EXISTS "${program}")
    execute_process(COMMAND "${program}" --gtest_list_tests "--gtest_filter=${name}" OUTPUT_VARIABLE listed)
  endif()
  # gtest lists "Suite." and then each test indented.
  if(NOT listed MATCHES "\n  [^ \n]")
    string(APPEND unmatched "\n  ${name} (${program})")
  endif()
endforeach()
if(unmatched)
  message(FATAL_ERROR "These entries of PELLARO_THREAD_TESTS (cmake/PellaroTests.cmake) name no test:${unmatched}")
endif()
list(LENGTH entries count)
message(STATUS "Each of the ${count} entries names a test of its program")
