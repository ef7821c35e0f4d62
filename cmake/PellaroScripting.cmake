# Python scripting: the embedded interpreter and the _DmxApi module (services/scripting). Only the
# bundles and the scripting tests link it (it is built only for them); the engine never links
# libpython.
pkg_check_modules(PYTHON_EMBED REQUIRED IMPORTED_TARGET python-3.11-embed)

file(GLOB PELLARO_SCRIPTING_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/services/scripting/*.cpp)
add_library(pellaro_scripting STATIC EXCLUDE_FROM_ALL ${PELLARO_SCRIPTING_SOURCES})
target_link_libraries(pellaro_scripting PUBLIC pellaro_engine PkgConfig::PYTHON_EMBED)
set_target_properties(pellaro_scripting PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                      VISIBILITY_INLINES_HIDDEN ON)
