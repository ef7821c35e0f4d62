#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "services/scripting/PythonScriptHost.h"

#include "framework/files/BoundedRead.h"
#include "framework/graph/CompoundModule.h"
#include "framework/files/PublicDir.h"
#include "framework/graph/TypedParams.h"
#include "services/PluginEngine.h"
#include "services/scripting/DmxApiModule.h"
#include "services/scripting/ScriptThread.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
constexpr const char* kStatusBusy = "Timeout:A script is still running";
constexpr const char* kStatusUnavailable = "Timeout:Python scripting is not available";
constexpr const char* kStatusStopped = "Timeout:The script ran too long and was stopped";

void printLine (const char* format, ...)
{
    va_list args;
    va_start (args, format);
    std::vfprintf (stdout, format, args);
    va_end (args);
    std::fputc ('\n', stdout);
    std::fflush (stdout);
}

// A text for the user: the root's status text while an engine runs, else a line on standard output
// (at start-up the engine does not exist yet).
void report (const juce::String& statusText)
{
    if (theCM != nullptr && theCM->errorParam != nullptr)
        theCM->errorParam->setValueX (statusText, false);
    else
        printLine ("Python: %s", statusText.fromFirstOccurrenceOf (":", false, false).toRawUTF8());
}

// The interpreter as this bundle knows it. Everything but state is touched on the script thread
// only, and only while it holds the interpreter lock.
struct Interpreter
{
    enum class State
    {
        notStarted,
        ours,          // this bundle initialised it
        foreign,       // it was running already: another bundle's or the host's
        unavailable    // initialisation failed; the bundle runs without scripting
    };
    std::atomic<State> state { State::notStarted };
    PyThreadState* scriptThreadState = nullptr;   // the script thread's, while it does not run Python
    PyObject* standardLibrary = nullptr;          // list of the folders the interpreter found (ours)
    PyObject* module = nullptr;                   // this bundle's _DmxApi
};

Interpreter& interpreter()
{
    // Outlives every instance, as the interpreter does.
    static auto* in = new Interpreter();
    return *in;
}

PyObject* fsText (const juce::String& text)
{
    return PyUnicode_DecodeFSDefault (text.toRawUTF8());
}

bool failed (const char* what)
{
    printLine ("Python scripting is not available: %s", what);
    interpreter().state = Interpreter::State::unavailable;
    return false;
}

bool failed (const PyStatus& status)
{
    if (PyStatus_IsExit (status))
        return failed (("the interpreter asked to exit with " + juce::String (status.exitcode)).toRawUTF8());
    return failed (status.err_msg != nullptr ? status.err_msg : "initialisation failed");
}

// The folders of sys.path that site did not add: where the interpreter found its standard library.
PyObject* standardLibraryFolders()
{
    PyObject* scope = PyDict_New();
    PyObject* done = PyRun_String ("import sys, site\n"
                                   "added = set(site.getsitepackages()) | {site.getusersitepackages()}\n"
                                   "folders = [p for p in sys.path if p not in added]\n",
                                   Py_file_input, scope, scope);
    PyObject* folders = done != nullptr ? PyDict_GetItemString (scope, "folders") : nullptr;
    Py_XINCREF (folders);
    Py_XDECREF (done);
    Py_DECREF (scope);
    if (folders == nullptr)
        PyErr_Clear();
    return folders != nullptr ? folders : PyList_New (0);
}

// Script thread. Starts the interpreter, or joins the one that runs already, and leaves it with
// its lock released.
bool initialise (const juce::String& home)
{
    auto& in = interpreter();
    // Our calls bind to whichever interpreter the process runs: it has to be the one we were built for.
    const juce::String built = juce::String (PY_MAJOR_VERSION) + "." + juce::String (PY_MINOR_VERSION) + ".";
    if (! juce::String (Py_GetVersion()).startsWith (built))
        return failed ((juce::String ("the process runs Python ") + Py_GetVersion()).toRawUTF8());

    if (Py_IsInitialized())
    {
        const auto gil = PyGILState_Ensure();
        in.module = dmx_api::createModule();
        if (in.module == nullptr)
        {
            PyErr_Print();
            PyGILState_Release (gil);
            return failed ("_DmxApi could not be made");
        }
        in.scriptThreadState = PyEval_SaveThread();
        in.state = Interpreter::State::foreign;
        return true;
    }

    // A host that loads the bundle privately hides the interpreter's symbols from the extension
    // modules of the standard library (_ctypes, _decimal ...): make them visible to the process.
    if (dlopen ("libpython3.11.so.1.0", RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD) == nullptr)
        printLine ("Python: libpython3.11.so.1.0 could not be made global: %s", dlerror());

    if (PyImport_AppendInittab ("_DmxApi", &PyInit__DmxApi) != 0)
        return failed ("_DmxApi could not be registered");

    // Isolated: no environment variables, no command line, no signal handlers, the host's locale
    // and standard streams left alone. UTF-8 mode, so that file names are UTF-8 whatever the locale.
    PyPreConfig preConfig;
    PyPreConfig_InitIsolatedConfig (&preConfig);
    preConfig.utf8_mode = 1;
    if (const auto status = Py_PreInitialize (&preConfig); PyStatus_Exception (status))
        return failed (status);

    PyConfig config;
    PyConfig_InitIsolatedConfig (&config);
    config.install_signal_handlers = 0;
    config.buffered_stdio = 0;   // script output keeps its place among the host's lines
    auto status = PyConfig_SetString (&config, &config.program_name, L"python3_plr");
    if (! PyStatus_Exception (status) && home.isNotEmpty())
        status = PyConfig_SetString (&config, &config.home, home.toWideCharPointer());
    if (! PyStatus_Exception (status))
        status = Py_InitializeFromConfig (&config);
    PyConfig_Clear (&config);
    if (PyStatus_Exception (status))
        return failed (status);

    in.standardLibrary = standardLibraryFolders();
    in.module = PyImport_ImportModule ("_DmxApi");
    // Standard input is empty: a script that reads it gets end of file, not the host's terminal.
    PyObject* scope = PyDict_New();
    PyObject* done = PyRun_String ("import io, sys\nsys.stdin = io.StringIO()\n", Py_file_input, scope, scope);
    if (in.module == nullptr || done == nullptr)
        PyErr_Print();
    Py_XDECREF (done);
    Py_DECREF (scope);

    in.scriptThreadState = PyEval_SaveThread();
    in.state = in.module != nullptr ? Interpreter::State::ours : Interpreter::State::unavailable;
    if (in.module == nullptr)
        printLine ("Python scripting is not available: _DmxApi could not be imported");
    return in.module != nullptr;
}

// Holds the interpreter lock on the script thread for one job.
struct InterpreterLock
{
    InterpreterLock() { PyEval_RestoreThread (interpreter().scriptThreadState); }
    ~InterpreterLock() { interpreter().scriptThreadState = PyEval_SaveThread(); }
};

// sys.path: the macro folders first. Our interpreter gets exactly them and its standard library; a
// foreign one keeps what it has after them.
void setSearchPath (const juce::String& publicDir)
{
    auto& in = interpreter();
    PyObject* path = PySys_GetObject ("path");
    if (path == nullptr || ! PyList_Check (path))
    {
        PyObject* fresh = PyList_New (0);
        PySys_SetObject ("path", fresh);
        Py_DECREF (fresh);
        path = PySys_GetObject ("path");
    }
    PyObject* macros = fsText (publicDir + "/Macros");
    PyObject* macrosPython = fsText (publicDir + "/Macros/Python");
    PyObject* entries = PyList_New (0);
    PyList_Append (entries, macros);
    PyList_Append (entries, macrosPython);
    if (in.state == Interpreter::State::ours)
    {
        const auto n = PyList_Size (in.standardLibrary);
        for (Py_ssize_t i = 0; i < n; ++i)
            PyList_Append (entries, PyList_GetItem (in.standardLibrary, i));
    }
    else
    {
        const auto n = PyList_Size (path);
        for (Py_ssize_t i = 0; i < n; ++i)
        {
            PyObject* entry = PyList_GetItem (path, i);
            const int isMacros = PyObject_RichCompareBool (entry, macros, Py_EQ);
            const int isMacrosPython = PyObject_RichCompareBool (entry, macrosPython, Py_EQ);
            if (isMacros == 0 && isMacrosPython == 0)
                PyList_Append (entries, entry);
        }
    }
    PyList_SetSlice (path, 0, PyList_Size (path), entries);
    Py_DECREF (entries);
    Py_DECREF (macros);
    Py_DECREF (macrosPython);
    if (PyErr_Occurred())
        PyErr_Print();
}

// The interpreter's report of the pending exception, on standard error. SystemExit ends only the
// script: nothing here may end the host.
void reportException()
{
    if (PyErr_ExceptionMatches (PyExc_SystemExit))
    {
        PyErr_Clear();
        return;
    }
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch (&type, &value, &traceback);
    PyErr_NormalizeException (&type, &value, &traceback);
    if (traceback != nullptr && value != nullptr)
        PyException_SetTraceback (value, traceback);
    // PyErr_Print would run sys.excepthook, and end the process if the hook raises SystemExit.
    PyErr_Display (type, value, traceback);
    Py_XDECREF (type);
    Py_XDECREF (value);
    Py_XDECREF (traceback);
    PyErr_Clear();
}

// Called by the interpreter for every event of the script thread's code: once the run has been
// abandoned, every new line raises.
int stopAbandonedRun (PyObject*, PyFrameObject*, int what, PyObject*)
{
    if (what == PyTrace_LINE && ScriptThread::abandoned())
    {
        PyErr_SetString (PyExc_TimeoutError, "the script ran too long and was stopped");
        return -1;
    }
    return 0;
}

// With the interpreter lock: runs the file in __main__, its path as file name.
PythonScriptHost::Outcome runFile (const juce::String& path)
{
    const juce::File file (path);
    const auto skip = [&path] (const char* why)
    {
        printLine ("Python script %s %s", path.toRawUTF8(), why);
        return PythonScriptHost::Outcome::skipped;
    };
    if (file.isDirectory())
        return skip ("is a folder: not run");
    auto read = readBoundedFile (file, file_kinds::script);
    if (read.outcome == BoundedRead::Outcome::missing)
        return skip ("not found: not run");
    if (! read.ok())
    {
        printLine ("%s", read.message.toRawUTF8());
        return skip ("cannot be read: not run");
    }
    auto& source = read.bytes;
    if (source.isEmpty())
        return skip ("is empty: nothing to run");
    if (std::memchr (source.getData(), 0, source.getSize()) != nullptr)
        return skip ("holds NUL bytes: not run");
    source.append ("", 1);

    auto& in = interpreter();
    PyObject* mainDict = PyModule_GetDict (PyImport_AddModule ("__main__"));
    // Another bundle of the process may have put its own module there.
    PyObject* modules = PyImport_GetModuleDict();
    if (in.module != nullptr && PyDict_GetItemString (modules, "_DmxApi") != in.module)
        PyDict_SetItemString (modules, "_DmxApi", in.module);

    PyObject* fileName = fsText (path);
    const bool setsFileName = PyDict_GetItemString (mainDict, "__file__") == nullptr;
    if (setsFileName)
        PyDict_SetItemString (mainDict, "__file__", fileName);

    if (PyObject* code = Py_CompileStringObject ((const char*) source.getData(), fileName, Py_file_input, nullptr, -1))
    {
        PyEval_SetTrace (&stopAbandonedRun, nullptr);
        PyObject* result = PyEval_EvalCode (code, mainDict, mainDict);
        PyEval_SetTrace (nullptr, nullptr);
        if (result == nullptr)
            reportException();
        Py_XDECREF (result);
        Py_DECREF (code);
    }
    else
    {
        reportException();
    }

    if (setsFileName && PyDict_DelItemString (mainDict, "__file__") != 0)
        PyErr_Clear();
    Py_DECREF (fileName);
    return PythonScriptHost::Outcome::finished;
}

// Runs job on the script thread after starting the interpreter if needed; reports refusals,
// timeouts and an unavailable interpreter.
PythonScriptHost::Outcome runBounded (std::chrono::milliseconds bound, const juce::String& home,
                                      std::function<PythonScriptHost::Outcome()> job)
{
    using Outcome = PythonScriptHost::Outcome;
    if (interpreter().state == Interpreter::State::unavailable)
        return report (kStatusUnavailable), Outcome::unavailable;

    // The job may outlive this call (abandoned): it owns what it uses.
    auto result = std::make_shared<std::atomic<Outcome>> (Outcome::unavailable);
    const auto ran = pythonScriptThread().run ([result, home, job = std::move (job)]
    {
        if (interpreter().state == Interpreter::State::notStarted && ! initialise (home))
            return;
        if (interpreter().state == Interpreter::State::unavailable)
            return;
        *result = job();
    }, bound);

    switch (ran)
    {
        case ScriptThread::Outcome::finished: return result->load();
        case ScriptThread::Outcome::timedOut: return report (kStatusStopped), Outcome::timedOut;
        case ScriptThread::Outcome::refused: break;
    }
    return report (kStatusBusy), Outcome::refused;
}
} // namespace

ScriptThread& pythonScriptThread()
{
    static auto* thread = new ScriptThread();
    return *thread;
}

std::unique_ptr<ScriptHost> makeBundleScriptHost()
{
    return std::make_unique<PythonScriptHost>();
}

PythonScriptHost::PythonScriptHost() : PythonScriptHost (Options {}) {}

PythonScriptHost::PythonScriptHost (Options o) : options (std::move (o)) {}

juce::String PythonScriptHost::versionLine()
{
    return juce::String ("ORU Python Version : ") + Py_GetVersion();
}

void PythonScriptHost::startAndRunStartupScript()
{
    printLine ("%s", versionLine().toRawUTF8());
    const auto publicDir = getPublicDir();
    runBounded (options.runBound, options.home, [publicDir]
    {
        const InterpreterLock held;
        setSearchPath (publicDir);
        return runFile (publicDir + "/Macros/System/Startup.py");
    });
}

void PythonScriptHost::runScript (const juce::String& path)
{
    runScriptFile (path);
}

PythonScriptHost::Outcome PythonScriptHost::runScriptFile (const juce::String& path)
{
    return runBounded (options.runBound, options.home, [path]
    {
        const InterpreterLock held;
        return runFile (path);
    });
}
