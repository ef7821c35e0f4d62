// Reading presets, bank files, universe configurations and settings files of 1 MB and 16 MB, each
// of a hostile shape beside a plain file of the same size, from the file on disk through the
// reader the plug-in uses (the bounded read, the parse with its check of what the tree would cost, and
// the records read from the tree). The shapes: a "</" never closed inside 255 levels; comments
// never closed, one more at each level; one element of ever new attribute names; one element of
// thousands of attributes of one name (the universe configuration's performance panel, its 4,096
// buttons last); elements nested as deep as the size allows; ampersands that start no reference;
// elements of ever new names; one attribute value dense in references ("x&lt;x&lt;..."). Bank and
// settings files may hold 1 MB: at 16 MB they are refused before a byte is read. Each benchmark
// reports "treeMB", the heap the parsed tree holds (0 where the text is refused), and "read" (1
// where the file's records were read, 0 where it was refused). Beside them, JUCE's parser alone and
// the reader alone on a preset's text.
#include "framework/files/BoundedRead.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/presets/PresetFile.h"
#include "framework/text/WrappedXml.h"
#include "lighting/DmxConfigFile.h"
#include "services/SettingsFile.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <malloc.h>
#include <string>

namespace
{
enum class Kind
{
    preset,
    bank,
    configuration,
    settings
};

struct KindText
{
    const char* name;
    std::string open, close;         // the document's root (and the bank file's list)
    std::function<std::string (int)> entry; // the n-th entry of a plain file
    FileKind fileKind;
    XmlForm form;
};

const KindText& kindText (Kind kind)
{
    static const KindText kinds[] = {
        { "preset", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<HarnwickPreset product=\"Pellaro\" name=\"Big\" algoname=\"Pellaro\">\r\n<Params>\r\n",
          "</Params>\r\n</HarnwickPreset>\r\n",
          [] (int n) { return "<Param nm=\"" + std::to_string (n) + "\" v=\"0.5\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>\r\n"; },
          file_kinds::preset, XmlForm::document },
        { "bank", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<CmPresetBank>\r\n<Order>\r\n",
          "</Order>\r\n<Tempo val=\"120.0\"/>\r\n<BankOrder val=\"0\"/>\r\n</CmPresetBank>\r\n",
          [] (int n) { return "<Preset name=\"Preset " + std::to_string (n) + "\" crossfade=\"0.5\"/>\r\n"; },
          file_kinds::bankFile, XmlForm::wrapped },
        { "configuration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<DmxUniverse>\r\n<DmxPatches>\r\n",
          "</DmxPatches>\r\n</DmxUniverse>\r\n",
          [] (int n) {
              return "<DmxPatch startFader=\"" + std::to_string (n % 512 + 1) + "\" endFader=\"-1\" targetCh=\""
                     + std::to_string ((n * 7) % 512 + 1) + "\"/>\r\n";
          },
          file_kinds::universeConfiguration, XmlForm::wrapped },
        { "settings", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n", "</PROPERTIES>\r\n",
          [] (int n) { return "<VALUE name=\"key" + std::to_string (n) + "\" val=\"a value of " + std::to_string (n) + "\"/>\r\n"; },
          { "settings file", SettingsFile::kMaxBytes }, XmlForm::document },
    };
    return kinds[(int) kind];
}

enum class Shape
{
    plain,
    unclosedClosingTag,
    unclosedComments,
    newNames,
    oneNameRepeated,
    deepNesting,
    strayAmpersands,
    newElementNames,
    referenceDenseValue
};

const char* shapeName (Shape s)
{
    static const char* names[] = { "plain", "unclosedClosingTag", "unclosedComments", "newNames", "oneNameRepeated", "deepNesting",
                                   "strayAmpersands", "newElementNames", "referenceDenseValue" };
    return names[(int) s];
}

std::string repeated (const std::string& piece, size_t count)
{
    std::string text;
    text.reserve (piece.size() * count);
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

// The file's text: the shape within the kind's root, to about `bytes`.
std::string fileText (Kind kind, Shape shape, size_t bytes)
{
    const auto& k = kindText (kind);
    std::string text = k.open;
    const auto fill = [&] (const std::function<std::string (size_t)>& piece, size_t room) {
        for (size_t n = 0; text.size() < room; ++n)
            text += piece (n);
    };
    const auto room = bytes - k.close.size();
    switch (shape)
    {
        case Shape::plain:
            fill ([&] (size_t n) { return k.entry ((int) n); }, room);
            return text + k.close;
        case Shape::unclosedClosingTag:
            text += repeated ("<n>", 254) + "</";
            return text + std::string (bytes - text.size(), 'x');
        case Shape::unclosedComments:
            text += repeated ("<n>", 254) + repeated ("<!--", 255);
            return text + std::string (bytes - text.size(), 'x');
        case Shape::newNames:
            text += "<n";
            fill ([] (size_t n) { return " a" + std::to_string (n) + "=\"\""; }, room - 3);
            return text + "/>" + k.close;
        case Shape::oneNameRepeated:
        {
            // The performance panel: thousands of attributes, then its 4,096 buttons.
            std::string buttons;
            for (int i = 0; i < 4096; ++i)
                buttons += " b" + std::to_string (i) + "=\"Bank\" p" + std::to_string (i) + "=\"Preset\"";
            text += kind == Kind::configuration ? "</DmxPatches>\r\n<FxPerfPanel numButtons=\"4096\"" : "<n";
            fill ([] (size_t) { return std::string (" x=\"1\""); }, room - buttons.size() - 40);
            text += buttons + "/>";
            return text + (kind == Kind::configuration ? "</DmxUniverse>\r\n" : k.close);
        }
        case Shape::deepNesting:
        {
            const auto levels = (room - text.size()) / 7;
            return text + repeated ("<n>", levels) + repeated ("</n>", levels) + k.close;
        }
        case Shape::strayAmpersands:
            text += "<n>";
            return text + std::string (room - text.size() - 4, '&') + "</n>" + k.close;
        case Shape::newElementNames:
            fill ([] (size_t n) { return "<t" + std::to_string (n) + "/>"; }, room);
            return text + k.close;
        case Shape::referenceDenseValue:
            text += "<n t=\"";
            fill ([] (size_t) { return std::string ("x&lt;"); }, room - 3);
            return text + "\"/>" + k.close;
    }
    return text;
}

// The reader of the kind, from the file: true when its records were read.
bool readFile (Kind kind, const juce::File& file)
{
    const auto& k = kindText (kind);
    auto read = readBoundedFile (file, k.fileKind);
    if (kind == Kind::settings)
        return read.ok() && readSettingsText (read.bytes).readable;
    auto xml = readXmlOfFile (read, file, k.fileKind, k.form);
    if (! read.ok())
        return false;
    switch (kind)
    {
        case Kind::preset:
        {
            const std::unique_ptr<CmPreset> preset (readPresetText (xml.text, 13, std::move (xml.root)));
            return preset->name == "Big"; // the document read (not the line layout after a failed parse)
        }
        case Kind::bank: return readBankFileTree (std::move (xml.root)).readable;
        case Kind::configuration: return readDmxConfigTree (xml.root.get(), 512, "/pub/").readable;
        case Kind::settings: break;
    }
    return false;
}

// The heap the parsed tree holds, in MB (0 when the text is refused).
double treeMegabytes (Kind kind, const std::string& text)
{
    const auto& k = kindText (kind);
    const juce::String string (text);
    const auto before = mallinfo2().uordblks;
    const auto tree = k.form == XmlForm::wrapped ? parseWrappedXml (string) : parseXmlText (string);
    const auto after = mallinfo2().uordblks;
    return tree == nullptr ? 0.0 : (double) (after - before) / (1 << 20);
}

void readHostileFile (benchmark::State& state, Kind kind, Shape shape, size_t megabytes)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pellaro-hostile-xml-" + juce::Uuid().toString());
    folder.createDirectory();
    const auto file = folder.getChildFile ("file.xml");
    // Just inside the size: 1 MB is a bank or settings file's bound.
    const auto text = fileText (kind, shape, (megabytes << 20) - 4096);
    file.replaceWithData (text.data(), text.size());
    bool read = false;
    for (auto _ : state)
        benchmark::DoNotOptimize (read = readFile (kind, file));
    state.counters["read"] = read ? 1 : 0;
    state.counters["treeMB"] = text.size() <= kindText (kind).fileKind.maxBytes ? treeMegabytes (kind, text) : 0.0;
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
    folder.deleteRecursively();
}

// What the earlier reading gave JUCE's parser as it stood: a preset of the first shape.
void jucesParserAlone (benchmark::State& state, Shape shape)
{
    const juce::String text (fileText (Kind::preset, shape, (1 << 20) - 4096));
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::parseXML (text));
}

// The reader alone on the same text, as it stands now: a preset of the first shape.
void readerAlone (benchmark::State& state, Shape shape)
{
    const juce::String text (fileText (Kind::preset, shape, (1 << 20) - 4096));
    for (auto _ : state)
        benchmark::DoNotOptimize (parseXmlText (text));
}

const bool registered = [] {
    for (const auto kind : { Kind::preset, Kind::bank, Kind::configuration, Kind::settings })
        for (const auto shape : { Shape::plain, Shape::unclosedClosingTag, Shape::unclosedComments, Shape::newNames, Shape::oneNameRepeated,
                                  Shape::deepNesting, Shape::strayAmpersands, Shape::newElementNames, Shape::referenceDenseValue })
            for (const size_t megabytes : { 1, 16 })
                benchmark::RegisterBenchmark ((std::string (kindText (kind).name) + "/" + shapeName (shape) + "/" + std::to_string (megabytes) + "MB").c_str(),
                                              readHostileFile, kind, shape, megabytes)
                    ->Unit (benchmark::kMillisecond);
    for (const auto shape : { Shape::plain, Shape::unclosedClosingTag })
    {
        benchmark::RegisterBenchmark ((std::string ("before/jucesParserAlone/preset/") + shapeName (shape) + "/1MB").c_str(), jucesParserAlone, shape)
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((std::string ("readerAlone/preset/") + shapeName (shape) + "/1MB").c_str(), readerAlone, shape)
            ->Unit (benchmark::kMillisecond);
    }
    return true;
}();
} // namespace
