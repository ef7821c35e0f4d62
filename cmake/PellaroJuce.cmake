# JUCE is compiled as few times as possible:
#  - pellaro_juce_headers: include paths and settings only, for code that must link into either a
#    plug-in bundle (which compiles its own copy of the modules) or a test program;
#  - pellaro_juce_light: one static library of the headless modules, shared by every test, tool and
#    benchmark.

set(PELLARO_JUCE_LIGHT_MODULES juce_core juce_events juce_data_structures juce_audio_basics
    juce_audio_formats juce_dsp)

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

add_library(pellaro_juce_headers INTERFACE)
target_include_directories(pellaro_juce_headers SYSTEM INTERFACE "${JUCE_MODULES_DIR}")
target_compile_definitions(pellaro_juce_headers INTERFACE ${PELLARO_JUCE_SETTINGS})
foreach(m IN LISTS PELLARO_JUCE_LIGHT_MODULES)
  target_compile_definitions(pellaro_juce_headers INTERFACE JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()

add_library(pellaro_juce_light STATIC)
foreach(m IN LISTS PELLARO_JUCE_LIGHT_MODULES)
  target_link_libraries(pellaro_juce_light PRIVATE juce::${m})
endforeach()
target_compile_definitions(pellaro_juce_light PRIVATE ${PELLARO_JUCE_SETTINGS} JUCE_STANDALONE_APPLICATION=0)
target_link_libraries(pellaro_juce_light PUBLIC pellaro_juce_headers)
# The modules' sources must not travel on to whoever links this library.
set_target_properties(pellaro_juce_light PROPERTIES INTERFACE_SOURCES "")
