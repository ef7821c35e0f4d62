#include "lighting/MacroSet.h"

#include "framework/files/BoundedRead.h"
#include "framework/files/SafeFiles.h"

#include <cstdio>

#include <map>

namespace
{
struct Located
{
    std::string path;   // empty when the name is refused or no folder is known
    MacroSet::Problem problem = MacroSet::Problem::none;
};

Located locate (const std::string& name, const juce::File& folder, bool absoluteAllowed)
{
    if (absoluteAllowed && ! name.empty() && name[0] == '/')
        return { name };
    if (folder == juce::File())
        return { {}, MacroSet::Problem::notFound };
    auto path = relativeChildPath (folder.getFullPathName().toStdString(), name);
    if (path.empty())
        return { {}, MacroSet::Problem::refused };
    return { std::move (path) };
}

// The file's bytes, or the reason it cannot be used.
MacroSet::Problem readWhole (const std::string& path, std::string& text)
{
    // A folder of that name is not the file the script names: not found, as before any read.
    if (juce::File (path).isDirectory())
        return MacroSet::Problem::notFound;
    const auto read = readBoundedFile (juce::File (path), FileKind { "macro file", (size_t) MacroSet::maxFileBytes });
    if (read.outcome == BoundedRead::Outcome::missing)
        return MacroSet::Problem::notFound;
    if (! read.ok())
    {
        std::printf ("%s\n", read.message.toRawUTF8());
        return MacroSet::Problem::refused;
    }
    text.assign (static_cast<const char*> (read.bytes.getData()), read.bytes.getSize());
    return MacroSet::Problem::none;
}
} // namespace

MacroSet* MacroSet::load (const std::string& script, const juce::File& folder)
{
    auto* set = new MacroSet();
    set->files.push_back ({ script, {}, false });
    if (script.empty())
        return set;

    const auto note = [set] (Problem p, const std::string& name) {
        if (p != Problem::none && set->problem == Problem::none)
        {
            set->problem = p;
            set->problemName = name;
        }
    };

    std::map<std::string, int> indexOfPath;
    std::vector<Located> places { locate (script, folder, true) };
    if (! places[0].path.empty())
        indexOfPath[places[0].path] = 0;

    // Entries are read in the order they were first named; reading one may append more.
    for (size_t i = 0; i < set->files.size(); ++i)
    {
        const Located where = places[i];
        if (where.path.empty())
        {
            note (where.problem, set->files[i].name);
            continue;
        }
        std::string text;
        if (const auto p = readWhole (where.path, text); p != Problem::none)
        {
            note (p, set->files[i].name);
            continue;
        }
        auto parsed = parseMacroText (text);
        for (auto& c : parsed.commands)
        {
            if (c.code != MacroCode::run)
                continue;
            auto called = locate (c.label, folder, false);
            // A name that cannot be used is known by the name itself (no path holds a NUL).
            const auto key = called.path.empty() ? std::string (1, '\0') + c.label : called.path;
            if (auto known = indexOfPath.find (key); known != indexOfPath.end())
            {
                c.called = known->second;
                continue;
            }
            c.called = (int) set->files.size();
            indexOfPath[key] = c.called;
            set->files.push_back ({ c.label, {}, false });
            places.push_back (std::move (called));
        }
        set->files[i].commands = std::move (parsed.commands);
        set->files[i].hasWait = parsed.hasWait;
    }
    return set;
}

juce::String MacroSet::statusText() const
{
    const auto name = juce::String::fromUTF8 (problemName.data(), (int) problemName.size());
    switch (problem)
    {
        case Problem::notFound: return "Timeout:Macro file not found: " + name;
        case Problem::refused: return "Timeout:Macro file refused: " + name;
        case Problem::none: break;
    }
    return {};
}
