# Compiler warnings for our own code: libraries, bundles, tests, benchmarks and fuzzers alike. The
# set is chosen for what it finds: a function that calls itself without end, a value read before it
# is set, a missing return, a case falling into the next, an else-if chain testing one condition
# twice, two branches that do the same, a base class deleted through without a virtual destructor.
# Warnings that mostly flag style here stay off (unused parameters of overrides, aggregates that
# leave members to their defaults). No -Werror: a newer compiler's new warning must not break a build.
#
# JUCE's own sources (its module layers, the plug-in client compiled into the bundles) keep JUCE's
# settings; its headers come in as system headers and stay quiet.
set(PELLARO_WARNINGS
  -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
  -Winfinite-recursion -Wreturn-type -Wnon-virtual-dtor
  $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond>
  $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-branches>
  # Clang: JUCE's Component and KeyListener name their key callbacks alike, so overriding the
  # listener's hides the component's by design.
  $<$<CXX_COMPILER_ID:Clang>:-Wno-overloaded-virtual>)

# GCC takes GoogleTest's assertions in an unbraced if for an ambiguous else; they guard against
# exactly that.
set(PELLARO_TEST_WARNINGS $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-else>)

# Gives every target of this project the warnings; called once, after all targets are defined.
function(pellaro_warnings)
  get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR target MATCHES "^pellaro_juce_" OR target MATCHES "^pellaro_binary_data")
      continue()
    endif()
    target_compile_options(${target} PRIVATE ${PELLARO_WARNINGS})
    if(target MATCHES "^(test_|pellaro_test_support|pellaro_gui_test_support|pellaro_host_test)")
      target_compile_options(${target} PRIVATE ${PELLARO_TEST_WARNINGS})
    endif()
  endforeach()
  # The bundles' client units (plugin/vst2, plugin/vst3) are JUCE's clients with an entry point
  # around them: JUCE's settings too.
  file(GLOB juce_client_sources ${JUCE_MODULES_DIR}/juce_audio_plugin_client/*.cpp ${PROJECT_SOURCE_DIR}/plugin/vst*/*.cpp)
  set_source_files_properties(${juce_client_sources} PROPERTIES COMPILE_OPTIONS -w)
endfunction()
