/*
 * Builds a Python extension module whose functions run engine actions. The method table
 * instantiates one wrapper per function, with the script-visible name and the action as template
 * arguments. A wrapper converts its Python arguments to C++ values, then hands the action to the
 * thread that waits for the script, with the interpreter lock released, and turns the result back
 * into a Python object. The conversions finish before the hand-over, so a bad argument leaves the
 * engine untouched. A failing step sets a Python exception and returns false or null, which the
 * wrappers pass on.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "services/scripting/DmxApiModule.h"

#include "services/scripting/DmxApiActions.h"
#include "services/scripting/PythonScriptHost.h"
#include "services/scripting/ScriptThread.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace
{
//==== Arguments ======================================================================================
// A failed conversion names the function, the argument's position from 1 and its declared type.
bool conversionFailed (PyObject* exception, const char* function, int position, const char* type)
{
    PyErr_Format (exception, "in method '%s', argument %d of type '%s'", function, position, type);
    return false;
}

// A Python int (bools count) from lo to hi.
bool readInteger (PyObject* o, const char* function, int position, const char* type, long long lo, long long hi,
                  long long& out)
{
    // Subclasses pass, so True reads as 1; a float such as 1.0 is refused, not truncated.
    if (! PyLong_Check (o))
        return conversionFailed (PyExc_TypeError, function, position, type);
    int overflow = 0;
    out = PyLong_AsLongLongAndOverflow (o, &overflow);
    // -1 is both a legal value and the error mark, so only a pending exception tells them apart.
    if (out == -1 && PyErr_Occurred())
    {
        PyErr_Clear();
        return conversionFailed (PyExc_TypeError, function, position, type);
    }
    // The overflow flag is needed besides the range: 2**70 comes back as -1 with the flag set, and
    // -1 alone would pass as a valid int.
    if (overflow != 0 || out < lo || out > hi)
        return conversionFailed (PyExc_OverflowError, function, position, type);
    return true;
}

bool read (PyObject* o, const char* function, int position, int& out)
{
    long long v = 0;
    const bool ok = readInteger (o, function, position, "int", INT_MIN, INT_MAX, v);
    // Written on failure too: 2147483648 is refused but leaves -2147483648 here, so callers may
    // use out only after true.
    out = (int) v;
    return ok;
}

bool read (PyObject* o, const char* function, int position, unsigned int& out)
{
    long long v = 0;
    // -1 raises OverflowError instead of wrapping round to 4294967295.
    const bool ok = readInteger (o, function, position, "unsigned int", 0, UINT32_MAX, v);
    out = (unsigned int) v;
    return ok;
}

// A Python float, or an int, finite and within the 32-bit float range; rounded to 32 bits.
bool read (PyObject* o, const char* function, int position, float& out)
{
    double v = 0.0;
    if (PyFloat_Check (o))
        v = PyFloat_AS_DOUBLE (o);
    else if (PyLong_Check (o))
    {
        v = PyLong_AsDouble (o);
        if (v == -1.0 && PyErr_Occurred())
        {
            // An int too large for a double, such as 10**400, lands here and is reported as
            // TypeError, while 1e39 passes this step and gets OverflowError from the range check
            // below.
            PyErr_Clear();
            return conversionFailed (PyExc_TypeError, function, position, "float");
        }
    }
    else
        return conversionFailed (PyExc_TypeError, function, position, "float");
    // Checked before narrowing, because casting a double outside the float range is undefined.
    // Tiny values pass and may round to 0.
    if (! std::isfinite (v) || std::fabs (v) > (double) FLT_MAX)
        return conversionFailed (PyExc_OverflowError, function, position, "float");
    out = (float) v;
    return true;
}

// A Python str that UTF-8 can encode (None too is refused).
bool read (PyObject* o, const char* function, int position, std::string& out)
{
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_Check (o) ? PyUnicode_AsUTF8AndSize (o, &size) : nullptr;
    if (utf8 == nullptr)
    {
        // Encoding a lone surrogate leaves a UnicodeEncodeError pending; it is dropped so that the
        // script sees the same TypeError as for a non-str.
        PyErr_Clear();
        return conversionFailed (PyExc_TypeError, function, position, "char *");
    }
    // The UTF-8 buffer belongs to the Python object, so the text is copied for use without the
    // interpreter lock. The explicit size keeps embedded NULs.
    out.assign (utf8, (size_t) size);
    return true;
}

// The int form of an overloaded function's argument: a Python int in the signed 32-bit range.
std::optional<int> intValue (PyObject* o)
{
    long long v = 0;
    if (! readInteger (o, "", 0, "int", INT_MIN, INT_MAX, v))
    {
        // The exception must go: a mismatch here only means that the other form is tried next, and
        // a call that then succeeds may not return with an exception pending. The empty name and
        // position 0 therefore never reach a script.
        PyErr_Clear();
        return std::nullopt;
    }
    return (int) v;
}

// The text form: a Python str that UTF-8 can encode.
std::optional<std::string> textValue (PyObject* o)
{
    std::string text;
    if (! read (o, "", 0, text))
    {
        PyErr_Clear();
        return std::nullopt;
    }
    return text;
}

// The fold over && reads from left to right and stops at the first failure, so one exception is
// pending and it names the first bad argument. With no parameters it yields true without touching
// args, which may then be null.
template <typename Tuple, size_t... I>
bool readAll ([[maybe_unused]] const char* function, [[maybe_unused]] PyObject* const* args, Tuple& values,
              std::index_sequence<I...>)
{
    return (read (args[I], function, (int) I + 1, std::get<I> (values)) && ...);
}

//==== Results ========================================================================================
PyObject* toPython (int v) { return PyLong_FromLong (v); }
// Widening is exact, so a script sees the 32-bit rounding: 0.1 stored as float comes back as
// 0.10000000149011612.
PyObject* toPython (float v) { return PyFloat_FromDouble ((double) v); }

// Bytes that are not UTF-8 come back as lone surrogates.
PyObject* toPython (const std::optional<std::string>& text)
{
    if (! text.has_value())
        Py_RETURN_NONE;
    // Byte 0xFF becomes U+DCFF. Such a text cannot be passed back as an argument, because read()
    // encodes strictly.
    return PyUnicode_DecodeUTF8 (text->data(), (Py_ssize_t) text->size(), "surrogateescape");
}

//==== Calls ==========================================================================================
// Performs action on the thread waiting for the script and returns its result to Python. Only the
// script being run may call: its engine changes happen while its caller waits for them.
template <typename Action>
PyObject* onEngine (const char* function, Action&& action)
{
    auto& thread = pythonScriptThread();
    if (! thread.runsOnCallingThread())
    {
        PyErr_Format (PyExc_RuntimeError, "_DmxApi.%s works only on the thread of the script being run", function);
        return nullptr;
    }
    using Result = std::invoke_result_t<Action&>;
    // A void action gets an unused bool, as a void variable cannot exist; other result types must
    // be default-constructible.
    std::conditional_t<std::is_void_v<Result>, bool, Result> result {};
    bool performed = false;
    // The macro opens a block that its partner closes, so performed is declared outside and
    // nothing may return in between. The lock is not held here: the action may use only C++
    // values, no Python objects. It captures by reference, which relies on perform() not returning
    // while the action can still run.
    Py_BEGIN_ALLOW_THREADS
    performed = thread.perform ([&]
    {
        if constexpr (std::is_void_v<Result>)
            action();
        else
            result = action();
    });
    Py_END_ALLOW_THREADS
    if (! performed)
    {
        PyErr_Format (PyExc_TimeoutError, "the script ran too long: _DmxApi.%s changed nothing", function);
        return nullptr;
    }
    if constexpr (std::is_void_v<Result>)
        Py_RETURN_NONE;
    else
        return toPython (result);
}

// Converts the arguments by the action's parameter types, first to last, and performs it.
template <typename R, typename... A>
PyObject* call (const char* function, PyObject* const* args, R (*action) (A...))
{
    // Decayed types make the tuple own its values: a const std::string& parameter is stored as a
    // std::string that lives until onEngine returns.
    std::tuple<std::decay_t<A>...> values;
    if (! readAll (function, args, values, std::index_sequence_for<A...> {}))
        return nullptr;
    return onEngine (function, [&] { return std::apply (action, values); });
}

// The functions of two arguments check the count first.
template <typename R, typename A, typename B>
PyObject* call2 (const char* function, PyObject* const* args, Py_ssize_t count, R (*action) (A, B))
{
    // Must come before the conversion, which reads args[0] and args[1] unchecked. One argument to
    // SetChVal gives "SetChVal expected 2 arguments, got 1".
    if (count != 2)
    {
        PyErr_Format (PyExc_TypeError, "%s expected %s%d arguments, got %d", function, "", 2, (int) count);
        return nullptr;
    }
    return call (function, args, action);
}

//==== The module's table ==============================================================================
// A function name as a template argument.
template <size_t N>
struct Name
{
    // N counts the terminating NUL, so text is a complete C string. As a template argument it has
    // static storage, so the method table can keep pointers to it.
    constexpr Name (const char (&s)[N]) { std::copy_n (s, N, text); }
    char text[N];
};

// No arguments or one: the interpreter checks the count. Two: the function does.
template <Name name, auto action>
PyObject* noArgs (PyObject*, PyObject*)
{
    // Null is fine only because the action has no parameters; one with parameters would read
    // through it.
    return call (name.text, nullptr, action);
}

template <Name name, auto action>
PyObject* oneArg (PyObject*, PyObject* arg)
{
    // The address of the single argument serves as an array of one, so call() needs no special
    // case.
    return call (name.text, &arg, action);
}

template <Name name, auto action>
PyObject* twoArgs (PyObject*, PyObject* const* args, Py_ssize_t count)
{
    return call2 (name.text, args, count, action);
}

// LoadBank and LoadPreset take one argument: an int selects by index, a str by name.
template <Name name, auto byIndex, auto byName>
PyObject* overloaded (PyObject*, PyObject* const* args, Py_ssize_t count)
{
    const std::string overloads = std::string ("Wrong number or type of arguments for overloaded function '") + name.text
                                  + "'.\n  Possible C/C++ prototypes are:\n    " + name.text + "(int)\n    " + name.text
                                  + "(char *)\n";
    if (count == 1)
    {
        // The int form is tried first, and True selects index 1. An int beyond 32 bits fails both
        // forms and ends in the TypeError below, not an OverflowError. The lambda drops whatever
        // the action returns, so the script gets None.
        if (const auto i = intValue (args[0]))
            return onEngine (name.text, [i] { byIndex (*i); });
        if (const auto text = textValue (args[0]))
            return onEngine (name.text, [&text] { byName (*text); });
    }
    // Two arguments give "expected at most 1 arguments, got 2" followed by the prototypes; none,
    // or one of the wrong type, gives the prototypes alone.
    if (count >= 2)
        PyErr_Format (PyExc_TypeError, "%s expected %s%d arguments, got %d\nAdditional information:\n%s", name.text,
                      "at most ", 1, (int) count, overloads.c_str());
    else
        PyErr_SetString (PyExc_TypeError, overloads.c_str());
    return nullptr;
}

template <Name name, auto action>
constexpr PyMethodDef none()
{
    return { name.text, &noArgs<name, action>, METH_NOARGS, nullptr };
}

template <Name name, auto action>
constexpr PyMethodDef one()
{
    return { name.text, &oneArg<name, action>, METH_O, nullptr };
}

template <Name name, auto action>
constexpr PyMethodDef two()
{
    // The function takes three parameters, unlike PyCFunction, hence the cast through a generic
    // function pointer. The interpreter picks the real signature from the flag, so METH_FASTCALL
    // and the parameter list must change together.
    return { name.text, (PyCFunction) (void (*)()) &twoArgs<name, action>, METH_FASTCALL, nullptr };
}

template <Name name, auto byIndex, auto byName>
constexpr PyMethodDef either()
{
    return { name.text, (PyCFunction) (void (*)()) &overloaded<name, byIndex, byName>, METH_FASTCALL, nullptr };
}

// Positional arguments only: none of the flags takes keywords.
PyMethodDef methods[] = {
    none<"RepeatLastFixture", &dmx_api::repeatLastFixture>(),
    one<"RemoveFixture", &dmx_api::removeFixture>(),
    one<"LumorWrite", &dmx_api::lumorWrite>(),
    one<"Message", &dmx_api::message>(),
    none<"GetMaxNumCh", &dmx_api::getMaxNumCh>(),
    none<"GetNumSelCh", &dmx_api::getNumSelCh>(),
    one<"GetSelCh", &dmx_api::getSelCh>(),
    two<"SelectCh", &dmx_api::selectCh>(),
    one<"GetChName", &dmx_api::getChName>(),
    two<"SetChVal", &dmx_api::setChVal>(),
    one<"GetChVal", &dmx_api::getChVal>(),
    two<"SetChInvert", &dmx_api::setChInvert>(),
    one<"GetChInvert", &dmx_api::getChInvert>(),
    two<"SetChEnabled", &dmx_api::setChEnabled>(),
    one<"GetChEnabled", &dmx_api::getChEnabled>(),
    two<"SetOscAmount", &dmx_api::setOscAmount>(),
    one<"GetOscAmount", &dmx_api::getOscAmount>(),
    two<"SetOscChase", &dmx_api::setOscChase>(),
    one<"GetOscChase", &dmx_api::getOscChase>(),
    two<"SetOscSpeed", &dmx_api::setOscSpeed>(),
    one<"GetOscSpeed", &dmx_api::getOscSpeed>(),
    two<"SetOscShape", &dmx_api::setOscShape>(),
    one<"GetOscShape", &dmx_api::getOscShape>(),
    two<"SetOscType", &dmx_api::setOscType>(),
    one<"GetOscType", &dmx_api::getOscType>(),
    two<"SetStLevel", &dmx_api::setStLevel>(),
    one<"GetStLevel", &dmx_api::getStLevel>(),
    two<"SetStBand", &dmx_api::setStBand>(),
    one<"GetStBand", &dmx_api::getStBand>(),
    two<"SetStAttack", &dmx_api::setStAttack>(),
    one<"GetStAttack", &dmx_api::getStAttack>(),
    two<"SetStRelease", &dmx_api::setStRelease>(),
    one<"GetStRelease", &dmx_api::getStRelease>(),
    two<"SetStDir", &dmx_api::setStDir>(),
    one<"GetStDir", &dmx_api::getStDir>(),
    none<"GetNumBanks", &dmx_api::getNumBanks>(),
    one<"GetBankName", &dmx_api::getBankName>(),
    either<"LoadBank", &dmx_api::loadBank, &dmx_api::loadBankNamed>(),
    none<"GetNumPresets", &dmx_api::getNumPresets>(),
    one<"GetPresetName", &dmx_api::getPresetName>(),
    either<"LoadPreset", &dmx_api::loadPreset, &dmx_api::loadPresetNamed>(),
    none<"SaveCurrentPreset", &dmx_api::saveCurrentPreset>(),
    none<"EnableEffects", &dmx_api::enableEffects>(),
    none<"DisableEffects", &dmx_api::disableEffects>(),
    { nullptr, nullptr, 0, nullptr }
};

// Size -1 declares that the module keeps no per-module state and does not support
// sub-interpreters. The definition and its table must outlive the module, hence their static
// storage.
PyModuleDef moduleDef = { PyModuleDef_HEAD_INIT, "_DmxApi", nullptr, -1, methods, nullptr, nullptr, nullptr, nullptr };
} // namespace

PyObject* PyInit__DmxApi()
{
    // The import system calls this at the first import of _DmxApi, after initialise() has
    // registered it; the name has to be PyInit_ plus the module name.
    return PyModule_Create (&moduleDef);
}

namespace dmx_api
{
PyObject* createModule()
{
    // Needs the interpreter lock. The caller owns the new reference, or gets null with an
    // exception pending. The module is not entered in sys.modules; runFile() does that before a
    // script runs.
    return PyModule_Create (&moduleDef);
}
} // namespace dmx_api
