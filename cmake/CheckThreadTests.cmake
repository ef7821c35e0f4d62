# Run by ctest (test thread_tests_listed): fails when an entry of PELLARO_THREAD_TESTS names no test
# (a test renamed or removed would otherwise drop out of the ThreadSanitizer pass unnoticed).
#   cmake -DCTEST=<ctest> -DBINARY_DIR=<build folder> -DENTRIES_FILE=<one entry a line> -P CheckThreadTests.cmake
execute_process(COMMAND "${CTEST}" --test-dir "${BINARY_DIR}" -N -L threads
                OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest could not list the tests of ${BINARY_DIR}")
endif()
file(STRINGS "${ENTRIES_FILE}" entries)
set(unmatched "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^[^:]+:" "" pattern "${entry}")
  string(REPLACE "." "\\." pattern "${pattern}")
  string(REPLACE "*" "[^\n]*" pattern "${pattern}")
  if(NOT listed MATCHES "Test +#[0-9]+: ${pattern}\n")
    string(APPEND unmatched "\n  ${entry}")
  endif()
endforeach()
if(unmatched)
  message(FATAL_ERROR "These entries of PELLARO_THREAD_TESTS (cmake/PellaroTests.cmake) name no test:${unmatched}")
endif()
list(LENGTH entries count)
message(STATUS "Every one of the ${count} entries names a test labelled threads")
