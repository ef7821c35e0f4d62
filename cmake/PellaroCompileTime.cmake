# What keeps the build short: unity groups and precompiled JUCE headers. (JUCE's modules are shared
# in layers, cmake/PellaroJuce.cmake; ccache is set up in CMakeLists.txt.)

# Unity groups: nearly every source includes JUCE, whose headers take most of a file's compile time,
# so sources are compiled in groups of about eight files of one folder, each group one translation
# unit. A file's group follows from a hash of its name, so adding a file never moves others between
# groups, except when its folder grows past a multiple of eight and gets one group more. Names at
# file scope (anonymous namespaces, statics) must therefore be unique within a folder. A file with a
# `using namespace` at file scope is compiled on its own, as the directive would reach the files
# after it. A file that cannot share a translation unit for another reason (say, it includes kernel
# headers that clash with the C library's) says so in a line starting "// Compiled alone:" with the
# reason, and is compiled on its own (and without the precompiled header).
# PELLARO_UNITY=OFF compiles each file on its own (quicker while editing one file).
option(PELLARO_UNITY "Compile sources in unity groups" ON)
set(PELLARO_UNITY_GROUP_SIZE 8)

function(pellaro_unity target)
  if(NOT PELLARO_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(cpp_sources)
  foreach(src IN LISTS sources)
    if(src MATCHES "\\.cpp$" AND IS_ABSOLUTE "${src}" AND src MATCHES "^${PROJECT_SOURCE_DIR}/")
      file(STRINGS "${src}" alone REGEX "^(// Compiled alone:|using namespace )")
      if(alone MATCHES "// Compiled alone:")
        set_property(SOURCE "${src}" TARGET_DIRECTORY ${target} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
      elseif(NOT alone)
        list(APPEND cpp_sources "${src}")
      endif()
    endif()
  endforeach()
  # Files per folder, for the number of groups.
  foreach(src IN LISTS cpp_sources)
    get_filename_component(dir "${src}" DIRECTORY)
    string(MD5 key "${dir}")
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR count_${key} "${count_${key}} + 1")
  endforeach()
  foreach(src IN LISTS cpp_sources)
    get_filename_component(dir "${src}" DIRECTORY)
    get_filename_component(name "${src}" NAME)
    string(MD5 key "${dir}")
    math(EXPR groups "(${count_${key}} + ${PELLARO_UNITY_GROUP_SIZE} - 1) / ${PELLARO_UNITY_GROUP_SIZE}")
    string(MD5 hash "${name}")
    string(SUBSTRING "${hash}" 0 6 hash)
    math(EXPR group "0x${hash} % ${groups}")
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${dir}")
    string(MAKE_C_IDENTIFIER "${rel}_${group}" group_name)
    set_property(SOURCE "${src}" TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${group_name}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# Precompiled JUCE headers: clang loads them lazily and saves about a third of a file's compile time;
# GCC's (some 200 MB with debug information) cost more to load than they save, so they are off there.
# pellaro_precompile_juce(<target> [GUI] [HEADERS ...]) gives <target> one precompiled header of the
# headless modules (GUI: also the plug-in and GUI modules) and the given headers.
# PELLARO_PCH=OFF turns them off (e.g. to check that a file includes what it uses).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  option(PELLARO_PCH "Precompile the JUCE headers" ON)
else()
  option(PELLARO_PCH "Precompile the JUCE headers" OFF)
endif()
set(PELLARO_PCH_LIGHT_HEADERS <juce_core/juce_core.h> <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h> <juce_audio_basics/juce_audio_basics.h>)
set(PELLARO_PCH_GUI_HEADERS <juce_audio_processors/juce_audio_processors.h>)
function(pellaro_precompile_juce target)
  if(NOT PELLARO_PCH)
    return()
  endif()
  cmake_parse_arguments(P "GUI" "" "HEADERS" ${ARGN})
  set(headers ${PELLARO_PCH_LIGHT_HEADERS})
  if(P_GUI)
    list(APPEND headers ${PELLARO_PCH_GUI_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers} ${P_HEADERS})
endfunction()
