# What keeps the build short: unity groups and precompiled JUCE headers. (JUCE's modules are shared
# in layers, cmake/PellaroJuce.cmake; ccache is set up in CMakeLists.txt.)

# Unity groups: nearly every source includes JUCE, whose headers take most of a file's compile time
# (about six seconds of CPU a translation unit with GCC, more than half of a group's), so sources are
# compiled in groups of up to sixteen files of one folder (GROUP_SIZE sets another size), each group
# one translation unit. Names at file scope (anonymous namespaces, statics) must therefore be unique
# within a folder.
#
# A file's group follows from a hash of its name, and a folder has a power of two of groups: when a
# folder grows past a multiple of sixteen files, every group splits in two. Adding a file therefore never
# puts two older files together that were apart before: a clash of file-scope names shows in the
# file that was added, never between two files nobody touched.
#
# Files with `using namespace` directives at file scope share groups only with files of the same
# folder that have the same directives (the directives reach the files after them in a group, so
# those files see nothing they did not ask for). A file that cannot share a translation unit for
# another reason (say, it includes kernel headers that clash with the C library's) says so in a line
# starting "// Compiled alone:" with the reason, and is compiled on its own (and without the
# precompiled header). PELLARO_UNITY=OFF compiles each file on its own (quicker while editing one
# file).
option(PELLARO_UNITY "Compile sources in unity groups" ON)
set(PELLARO_UNITY_GROUP_SIZE 16)

# pellaro_unity(<target> [GROUP_SIZE <n>] [GROUPED_AS <source>...]): GROUPED_AS names the whole set of
# sources the target's are a part of (a tree that compiles only some of a program's files): the groups
# are those of the whole set, so leaving files out never puts together files that were apart.
function(pellaro_unity target)
  if(NOT PELLARO_UNITY)
    return()
  endif()
  cmake_parse_arguments(U "" "GROUP_SIZE" "GROUPED_AS" ${ARGN})
  if(NOT U_GROUP_SIZE)
    set(U_GROUP_SIZE ${PELLARO_UNITY_GROUP_SIZE})
  endif()
  get_target_property(sources ${target} SOURCES)
  set(whole ${sources})
  if(U_GROUPED_AS)
    set(whole ${U_GROUPED_AS})
  endif()
  # Each source's set: its folder and its file-scope directives.
  set(keys)
  foreach(src IN LISTS whole)
    if(src MATCHES "\\.cpp$" AND IS_ABSOLUTE "${src}" AND src MATCHES "^${PROJECT_SOURCE_DIR}/")
      file(STRINGS "${src}" lines REGEX "^(// Compiled alone:|using namespace )")
      if(lines MATCHES "// Compiled alone:")
        if(src IN_LIST sources)
          set_property(SOURCE "${src}" TARGET_DIRECTORY ${target} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
        endif()
        continue()
      endif()
      get_filename_component(dir "${src}" DIRECTORY)
      file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${dir}")
      set(key "${rel}")
      if(lines)
        list(SORT lines)
        list(REMOVE_DUPLICATES lines)
        string(MD5 using "${lines}")
        string(SUBSTRING "${using}" 0 4 using)
        string(APPEND key "_u${using}")
      endif()
      string(MAKE_C_IDENTIFIER "${key}" key)
      list(APPEND keys ${key})
      list(APPEND members_${key} "${src}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES keys)
  foreach(key IN LISTS keys)
    list(LENGTH members_${key} count)
    math(EXPR needed "(${count} + ${U_GROUP_SIZE} - 1) / ${U_GROUP_SIZE}")
    set(groups 1)
    while(groups LESS needed)
      math(EXPR groups "${groups} * 2")
    endwhile()
    foreach(src IN LISTS members_${key})
      if(NOT src IN_LIST sources)
        continue()
      endif()
      get_filename_component(name "${src}" NAME)
      string(MD5 hash "${name}")
      string(SUBSTRING "${hash}" 0 6 hash)
      math(EXPR group "0x${hash} % ${groups}")
      set_property(SOURCE "${src}" TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP "${key}_${group}")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # GCC takes a file of a group for an included header and warns of every test fixture in an anonymous
  # namespace; for the file itself the warning does not apply.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Test programs: their own code (fixtures, expectations, GoogleTest's macros) compiles at -Og, which
# takes a third less time than -O2; the code under test lives in the libraries and is compiled as the
# bundles compile it. Debug builds keep -O0.
function(pellaro_test_optimisation target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Og>)
endfunction()

# Precompiled JUCE headers: clang loads them lazily and saves about a third of a file's compile time;
# GCC's (some 200 MB with debug information) cost more to load than they save, so they are off there.
# pellaro_precompile_juce(<target> [GUI] [HEADERS ...]) gives <target> one precompiled header of the
# headless modules (GUI: also the plug-in and GUI modules) and the given headers;
# pellaro_precompile_juce(<target> REUSE_FROM <other>) takes <other>'s, for targets of one kind
# (executables or libraries) compiled with the same settings.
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
  cmake_parse_arguments(P "GUI" "REUSE_FROM" "HEADERS" ${ARGN})
  if(P_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${P_REUSE_FROM})
    return()
  endif()
  set(headers ${PELLARO_PCH_LIGHT_HEADERS})
  if(P_GUI)
    list(APPEND headers ${PELLARO_PCH_GUI_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers} ${P_HEADERS})
endfunction()
