#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "services/PluginEngine.h"
#include "services/scripting/PythonScriptHost.h"
#include "services/scripting/ScriptThread.h"
#include "support/Eventually.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace scripting_test
{
// The script host of a test whose scripts end: a run bound they come nowhere near, however busy the
// machine (tests of the bound give short bounds of their own).
inline PythonScriptHost::Options ampleBound()
{
    PythonScriptHost::Options options;
    options.runBound = std::chrono::duration_cast<std::chrono::milliseconds> (test_wait::generousBound);
    return options;
}

// One of this process's standard streams (1 or 2), captured into a file while the object lives.
// The interpreter writes to the same descriptors, so its output is caught too.
class CapturedStream
{
public:
    explicit CapturedStream (int fd) : stream (fd)
    {
        flushAll();
        saved = dup (stream);
        file = std::tmpfile();
        dup2 (fileno (file), stream);
    }

    ~CapturedStream()
    {
        flushAll();
        dup2 (saved, stream);
        close (saved);
        std::fclose (file);
    }

    std::string text() const
    {
        flushAll();
        std::string all;
        char buffer[4096];
        std::rewind (file);
        for (size_t n; (n = std::fread (buffer, 1, sizeof buffer, file)) > 0;)
            all.append (buffer, n);
        std::fseek (file, 0, SEEK_END);
        return all;
    }

private:
    static void flushAll()
    {
        std::fflush (stdout);
        std::fflush (stderr);
    }

    int stream;
    int saved = -1;
    std::FILE* file = nullptr;

    CapturedStream (const CapturedStream&) = delete;
    CapturedStream& operator= (const CapturedStream&) = delete;
};

// The repr of an expression evaluated in __main__ (or "ExceptionType: message"); call it while no
// script runs.
inline std::string mainValue (const char* expression)
{
    const auto gil = PyGILState_Ensure();
    PyObject* mainDict = PyModule_GetDict (PyImport_AddModule ("__main__"));
    PyObject* value = PyRun_String (expression, Py_eval_input, mainDict, mainDict);
    PyObject* text = value != nullptr ? PyObject_Repr (value) : nullptr;
    std::string result;
    if (text != nullptr)
        result = PyUnicode_AsUTF8 (text);
    else
    {
        PyObject *type, *error, *traceback;
        PyErr_Fetch (&type, &error, &traceback);
        PyErr_NormalizeException (&type, &error, &traceback);
        PyObject* message = error != nullptr ? PyObject_Str (error) : nullptr;
        result = std::string (((PyTypeObject*) type)->tp_name) + ": " + (message != nullptr ? PyUnicode_AsUTF8 (message) : "");
        Py_XDECREF (message);
        Py_XDECREF (type);
        Py_XDECREF (error);
        Py_XDECREF (traceback);
    }
    Py_XDECREF (text);
    Py_XDECREF (value);
    PyGILState_Release (gil);
    return result;
}

// str() of an expression evaluated in __main__, as UTF-8 (lone surrogates as backslash escapes).
inline std::string mainText (const char* expression)
{
    const auto gil = PyGILState_Ensure();
    PyObject* mainDict = PyModule_GetDict (PyImport_AddModule ("__main__"));
    PyObject* value = PyRun_String (expression, Py_eval_input, mainDict, mainDict);
    PyObject* text = value != nullptr ? PyObject_Str (value) : nullptr;
    PyObject* bytes = text != nullptr ? PyUnicode_AsEncodedString (text, "utf-8", "backslashreplace") : nullptr;
    std::string result = bytes != nullptr ? std::string (PyBytes_AsString (bytes), (size_t) PyBytes_Size (bytes)) : "<error>";
    if (bytes == nullptr)
        PyErr_Clear();
    Py_XDECREF (bytes);
    Py_XDECREF (text);
    Py_XDECREF (value);
    PyGILState_Release (gil);
    return result;
}

// Writes a script file (its folders too) and gives its full path.
inline juce::String writeScript (const juce::File& file, const std::string& source)
{
    file.getParentDirectory().createDirectory();
    if (source.empty()) // replaceWithData would delete the file
    {
        file.deleteFile();
        file.create();
    }
    else
        file.replaceWithData (source.data(), source.size());
    return file.getFullPathName();
}

// A file name as a Python str literal.
inline std::string pythonLiteral (const juce::File& file)
{
    return "r'" + file.getFullPathName().toStdString() + "'";
}

// Waits until the script thread has let go of an abandoned run; false when it never did.
inline bool waitUntilIdle()
{
    return test_wait::eventually ([] { return ! pythonScriptThread().busy(); });
}

// Runs fn where file permissions hold: as the test's user, or, for root, in a child process that
// runs as nobody (fn then sees only what nobody may read and write). fn's result.
inline bool withoutPrivileges (const std::function<bool()>& fn)
{
    if (::geteuid() != 0)
        return fn();
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit (::setgid (65534) == 0 && ::setuid (65534) == 0 && fn() ? 0 : 1);
    int status = 0;
    ::waitpid (child, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

// An algorithm of one universe and one preset controller: enough for a root with an engine.
inline std::string smallAlgorithm()
{
    return R"(V|13
<Oru4><ALGO name="Pellaro">
  <MODULE name="DMX Univ" id="11006" x="0" y="0"/>
  <MODULE name="Presets" id="11001" x="0" y="0"/>
</ALGO></Oru4>
)";
}

// The start-up services of a working instance with the small algorithm and a script host.
struct SmallAlgorithm : ResourceProvider
{
    std::string getNamedResource (const juce::String& name) override
    {
        return name == "Pellaro_pub" ? smallAlgorithm() : std::string();
    }
};

inline StartupServices servicesWith (PythonScriptHost::Options options = ampleBound())
{
    StartupServices services;
    services.resources = std::make_unique<SmallAlgorithm>();
    services.scripts = std::make_unique<PythonScriptHost> (options);
    return services;
}

// A working instance's engine, started (and its output released) with these services.
inline std::unique_ptr<PluginEngine> startEngine (PythonScriptHost::Options options = ampleBound())
{
    auto engine = std::make_unique<PluginEngine> (servicesWith (options));
    engine->start();
    engine->releaseOutput();
    return engine;
}
} // namespace scripting_test
