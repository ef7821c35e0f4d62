# JUCE is compiled as few times as possible. Its modules come in layers, each a static library that
# compiles only its own modules and links the layer below; every target that needs a layer links it,
# so a module is compiled once per set of settings in a build tree:
#
#   pellaro_juce_light     the headless modules: the engine's tests, tools, benchmarks and fuzzers
#   pellaro_juce_graphics  + drawing into images (no windows): the effects library and its tests,
#                          which the sanitizer tree builds too
#   pellaro_juce_gui       + the window and OpenGL modules, as the bundles want them (no modal loops):
#                          GUI tests, the effects library's display parts and both plug-in layers below
#   pellaro_juce_host      + plug-in hosting (VST3 and VST2): the host tests and the whole-plug-in
#                          benchmark
#   pellaro_juce_bundle    + the plug-in modules as the bundles want them (no hosting): both bundles,
#                          which compile only JUCE's plug-in client themselves
#
# A module joins a layer by adding it to that layer's list below; a new layer is one more
# pellaro_juce_layer() call on top of an existing one. Libraries a module needs from the system come
# with it. Settings that only declare more functions (modal loops) do not change a class's layout, so
# programs that want those functions declare them for their own code (INTERFACE_SETTINGS) over a
# layer compiled without them, rather than compiling the modules once more.
#
# pellaro_juce_headers carries the include path and the settings every JUCE translation unit of this
# project agrees on, for code (the engine) that is linked both into tests and into the bundles.

set(PELLARO_JUCE_LIGHT_MODULES juce_core juce_events juce_data_structures juce_audio_basics
    juce_audio_formats juce_dsp)
set(PELLARO_JUCE_GRAPHICS_MODULES juce_graphics)
set(PELLARO_JUCE_GUI_MODULES juce_gui_basics juce_gui_extra juce_opengl)
set(PELLARO_JUCE_PLUGIN_MODULES juce_audio_processors)

# Settings every JUCE translation unit of this project agrees on, so class layouts match.
set(PELLARO_JUCE_SETTINGS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    $<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>)

# Tests and tools run message loops of their own (MessageManager::runDispatchLoopUntil, which the
# headless layer always compiles, as it changes nothing else there); the bundles never block in one.
set(PELLARO_JUCE_MODAL_LOOPS JUCE_MODAL_LOOPS_PERMITTED=1)

add_library(pellaro_juce_headers INTERFACE)
target_include_directories(pellaro_juce_headers SYSTEM INTERFACE "${JUCE_MODULES_DIR}")
target_compile_definitions(pellaro_juce_headers INTERFACE ${PELLARO_JUCE_SETTINGS})
foreach(m IN LISTS PELLARO_JUCE_LIGHT_MODULES)
  target_compile_definitions(pellaro_juce_headers INTERFACE JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()

get_property(PELLARO_JUCE_ALL_MODULES GLOBAL PROPERTY _juce_module_names)

# pellaro_juce_layer(<name> MODULES <module>... [BASE <layer>] [SETTINGS <definition>...]
#                    [PRIVATE_SETTINGS <definition>...] [INTERFACE_SETTINGS <definition>...]
#                    [LIBRARIES <library>...])
# A static library of the given modules' sources, compiled with the project's JUCE settings and the
# given ones. Whoever links it gets the headers, the SETTINGS and INTERFACE_SETTINGS, the modules
# below and the system libraries they need (LIBRARIES adds those JUCE leaves to its application
# targets).
function(pellaro_juce_layer name)
  cmake_parse_arguments(L "" "BASE" "MODULES;SETTINGS;PRIVATE_SETTINGS;INTERFACE_SETTINGS;LIBRARIES" ${ARGN})
  add_library(${name} STATIC)
  set(modules ${L_MODULES})
  if(L_BASE)
    target_link_libraries(${name} PUBLIC ${L_BASE})
    get_target_property(below ${L_BASE} PELLARO_JUCE_MODULES)
    list(APPEND modules ${below})
  else()
    target_link_libraries(${name} PUBLIC pellaro_juce_headers)
  endif()
  target_link_libraries(${name} PUBLIC ${L_LIBRARIES})
  set_target_properties(${name} PROPERTIES PELLARO_JUCE_MODULES "${modules}")
  foreach(m IN LISTS L_MODULES)
    get_target_property(sources juce::${m} INTERFACE_SOURCES)
    target_sources(${name} PRIVATE ${sources})
    # What the module needs besides other modules: system libraries and SDK headers.
    get_target_property(needs juce::${m} INTERFACE_LINK_LIBRARIES)
    foreach(lib IN LISTS needs)
      string(REGEX REPLACE "^juce::" "" bare "${lib}")
      if(NOT bare IN_LIST PELLARO_JUCE_ALL_MODULES)
        target_link_libraries(${name} PUBLIC ${lib})
      endif()
    endforeach()
  endforeach()
  foreach(m IN LISTS modules)
    target_compile_definitions(${name} PUBLIC JUCE_MODULE_AVAILABLE_${m}=1)
  endforeach()
  target_compile_definitions(${name} PUBLIC LINUX=1 ${L_SETTINGS} PRIVATE ${L_PRIVATE_SETTINGS}
                             INTERFACE ${L_INTERFACE_SETTINGS})
  # Whoever links a layer must not compile the modules' sources again.
  set_target_properties(${name} PROPERTIES INTERFACE_SOURCES "")
endfunction()

pellaro_juce_layer(pellaro_juce_light MODULES ${PELLARO_JUCE_LIGHT_MODULES}
                   PRIVATE_SETTINGS ${PELLARO_JUCE_MODAL_LOOPS})

# The layers above the headless one are built only where something links them (a build without
# plug-ins and GUI tests never compiles them).
# Debian's JUCE reads PNG and JPEG images with the system's libraries.
pellaro_juce_layer(pellaro_juce_graphics BASE pellaro_juce_light MODULES ${PELLARO_JUCE_GRAPHICS_MODULES}
                   LIBRARIES juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
pellaro_juce_layer(pellaro_juce_gui BASE pellaro_juce_graphics MODULES ${PELLARO_JUCE_GUI_MODULES})
# The host programs run message loops of their own. VST2 hosting compiles against the VST2 headers
# the bundles use (cmake/PellaroPlugins.cmake gives them to this layer).
pellaro_juce_layer(pellaro_juce_host BASE pellaro_juce_gui MODULES ${PELLARO_JUCE_PLUGIN_MODULES}
                   SETTINGS JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_VST=1
                   INTERFACE_SETTINGS ${PELLARO_JUCE_MODAL_LOOPS})
pellaro_juce_layer(pellaro_juce_bundle BASE pellaro_juce_gui MODULES ${PELLARO_JUCE_PLUGIN_MODULES}
                   SETTINGS JUCE_PLUGINHOST_VST3=0 JUCE_PLUGINHOST_VST=0)
foreach(layer IN ITEMS pellaro_juce_graphics pellaro_juce_gui pellaro_juce_host pellaro_juce_bundle)
  set_target_properties(${layer} PROPERTIES EXCLUDE_FROM_ALL TRUE)
endforeach()

