find_package(Threads REQUIRED)

# The headless engine: module graph, lighting engine, DMX driver, modules, our platform layers and
# the plug-in's services (services/: start-up, shutdown, user settings, the audio pass, host
# parameters and programs, the controller-host functions; services/scripting is a library of its own).
# It builds without a display, a host, a device or a network, and uses only JUCE headers: each
# program that links it supplies the compiled modules (pellaro_juce_light, or a bundle's own copy).

file(GLOB_RECURSE PELLARO_ENGINE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/framework/*.cpp
  ${PROJECT_SOURCE_DIR}/lighting/*.cpp
  ${PROJECT_SOURCE_DIR}/modules/*.cpp
  ${PROJECT_SOURCE_DIR}/platform/*.cpp)
file(GLOB PELLARO_SERVICES_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/services/*.cpp)
list(APPEND PELLARO_ENGINE_SOURCES ${PELLARO_SERVICES_SOURCES})

pkg_check_modules(LIBFTDI REQUIRED IMPORTED_TARGET libftdi1)
# Every XML text from outside is read with expat (framework/text/XmlTreeReader.h).
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)

add_library(pellaro_engine STATIC ${PELLARO_ENGINE_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(pellaro_engine PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(pellaro_engine PUBLIC pellaro_juce_headers PkgConfig::LIBFTDI PkgConfig::EXPAT Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(pellaro_engine PUBLIC PELLARO_LOCK_METER=$<BOOL:${PELLARO_LOCK_METER}>)
# Inside a bundle the engine stays private: the bundle's shared object exports only the plug-in
# entry points, and hosts never bind to (or clash with) the engine's symbols.
set_target_properties(pellaro_engine PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                      VISIBILITY_INLINES_HIDDEN ON)
pellaro_precompile_juce(pellaro_engine)
pellaro_unity(pellaro_engine)
