#pragma once

// The Python module _DmxApi through which scripts reach the lighting engine. Include after
// <Python.h>.

// The module's initialisation function, registered with the interpreter before it starts.
PyObject* PyInit__DmxApi();

namespace dmx_api
{
// A new module object (for an interpreter that was running before this bundle registered it).
PyObject* createModule();
} // namespace dmx_api
