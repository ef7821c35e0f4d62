// The compound module's presets, preset files, banks and show loading.
#include "framework/graph/CompoundModule.h"

#include "framework/files/BoundedRead.h"
#include "framework/graph/FilesNotRead.h"
#include "framework/files/PathAccess.h"
#include "framework/presets/PresetFactory.h"
#include "framework/presets/PresetFile.h"
#include "framework/files/SafeFiles.h"
#include "framework/graph/TypedParams.h"
#include "framework/text/WrappedXml.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <set>
#include <string_view>
#include <unordered_map>

// Guards pendingPresets, which loadPreset appends to, loadPendingPresets swaps out and
// forgetPresets erases from. It is held just for the queue operation itself and released before a
// queued preset is applied.
juce::CriticalSection ploadCritSect;

namespace
{
// Parameters of the preset controller choose and edit presets, so doLoadPreset leaves them alone:
// a preset must not switch the selection while it is being applied. A parameter without an owner
// counts as an ordinary one.
bool isPresetController (const ADspParam* param)
{
    return param->owner != nullptr && param->owner->className == "PresetControl";
}

bool isOneOf (const juce::String& name, std::initializer_list<const char*> names)
{
    return std::any_of (names.begin(), names.end(), [&name] (const char* n) { return name == n; });
}

std::string utf8 (const juce::String& s)
{
    return s.toStdString();
}

std::unique_ptr<juce::XmlElement> parseText (const std::string& text)
{
    return parseXmlText (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

// The custom data as the modules get it. A preset read from its file holds the whole document, and
// its "Params" element, which no module reads, makes up most of it: when it is the root's first
// child it is cut out before parsing.
std::unique_ptr<juce::XmlElement> parseCustomData (const std::string& text)
{
    // Each search hands npos on to the next, so the single test of start below covers a missing
    // root tag, an unclosed one and a text that ends after it.
    const auto rootTag = text.find ("<HarnwickPreset");
    const auto rootEnd = rootTag == std::string::npos ? std::string::npos : text.find ('>', rootTag);
    const auto start = rootEnd == std::string::npos ? std::string::npos : text.find_first_not_of (" \t\r\n", rootEnd + 1);
    // The cut applies when the root is not self-closing and the tag name is exactly Params. The
    // character after the seven of "<Params" decides that: "<Params>" and "<Params a=" match,
    // "<ParamsOld>" does not.
    if (start != std::string::npos && text[rootEnd - 1] != '/' && text.compare (start, 7, "<Params") == 0
        && start + 7 < text.size() && (text[start + 7] == '>' || text[start + 7] == '/' || std::isspace ((unsigned char) text[start + 7])))
    {
        // A self-closing element ends just past its '>', otherwise the cut runs through the nine
        // characters of "</Params>". With neither, end stays npos and nothing is cut.
        const auto tagEnd = text.find ('>', start);
        auto end = std::string::npos;
        if (tagEnd != std::string::npos && text[tagEnd - 1] == '/')
            end = tagEnd + 1;
        else if (const auto e = text.find ("</Params>", start); e != std::string::npos)
            end = e + 9;
        // If the shortened text does not parse, control falls through to parsing the whole text,
        // so the cut can save work but never loses custom data.
        if (end != std::string::npos)
            if (auto xml = parseText (text.substr (0, start) + text.substr (end)))
                return xml;
    }
    return parseText (text);
}
} // namespace

// Applies a preset in a fixed order: loaded flags, selection, custom data, numeric entries, text
// entries, then the parameters the preset did not name. Observers hear obsPresetLoaded once all of
// that is in place. A null preset changes nothing.
void CompoundModule::doLoadPreset (CmPreset* preset, bool)
{
    if (preset == nullptr)
        return;
    // Stays set until the observers of obsPresetLoaded have run, so code called during the load,
    // those observers included, can tell that a preset is being applied.
    applyingPreset = true;

    for (auto* p : std::vector<CmPreset*> (allPresets))
        p->loaded = false;
    preset->loaded = true;
    currentPreset = preset;

    // A copy, because notify and setCustomData below run other code that may change params. The
    // found flags and the firstOfName map hold positions in this copy.
    const auto list = params;
    for (auto* q : list)
        if (q->selected)
        {
            q->selected = false;
            q->notify (obsSelectionChanged);
        }

    // Custom data that cannot be parsed is skipped and the parameters are still applied.
    if (auto custom = parseCustomData (preset->customData))
        setCustomData (custom.get());

    std::vector<bool> found (list.size(), false);
    // For other products the numeric entries of a preset just mark their parameters as found;
    // values and MIDI assignments stay as they are.
    const bool lumor = product == "Pellaro" || product == "LUMOR" || product == "LUMOR-Tev";

    // The first parameter of each name (names are the parameters' own UTF-8 texts, which live
    // as long as this call).
    std::unordered_map<std::string_view, size_t> firstOfName;
    firstOfName.reserve (list.size());
    // emplace does not overwrite, so of two parameters with the same name the earlier position is
    // kept.
    for (size_t i = 0; i < list.size(); ++i)
        firstOfName.emplace (list[i]->name.toRawUTF8(), i);

    for (auto& entry : preset->presetParams)
    {
        // Skipped before found is set, so a parameter with one of these names counts as missing in
        // the last pass unless a text entry names it.
        if (entry.name == "Trim" || entry.name == "AFB" || entry.name == "SilentTuner")
            continue;
        const auto it = firstOfName.find (entry.name);
        if (it == firstOfName.end())
            continue;
        auto* q = list[it->second];
        found[it->second] = true;
        // found is already set here, so the tempo and master parameters keep their present value
        // and are not reset as missing either.
        if (isPresetController (q) || ! lumor || isOneOf (q->name, { "MasterTempo", "Grand Master", "Master Speed" }))
            continue;
        // A disabled parameter keeps its value, yet its MIDI assignment below still follows the
        // preset.
        if (q->enabled)
            q->setVal (entry.value, obsValueChanged);
        if (presetMidiEnabled)
        {
            q->setMidiCC (entry.midiChannel, entry.midiController);
            q->setMidiNRPN (entry.midiChannel, entry.nrpn);
        }
    }

    for (auto& entry : preset->textParams)
    {
        const auto name = juce::String::fromUTF8 (entry.name.c_str());
        // Unlike the numeric pass, this one visits all parameters of the name. One that is not a
        // StringParam is marked as found and otherwise left alone.
        for (size_t i = 0; i < list.size(); ++i)
        {
            auto* q = list[i];
            if (q->name != name)
                continue;
            found[i] = true;
            if (isPresetController (q))
                continue;
            if (auto* s = dynamic_cast<StringParam*> (q))
                s->setValueX (juce::String::fromUTF8 (entry.text.c_str()), false);
        }
    }

    // Narrower than lumor above: "LUMOR-Tev" takes the values a preset holds but leaves parameters
    // the preset does not mention untouched, where the other two set them to 0.
    const bool resetMissing = product == "Pellaro" || product == "LUMOR";
    for (size_t i = 0; i < list.size(); ++i)
    {
        auto* q = list[i];
        if (found[i] || q->name == "Bank" || q->name == "Preset" || isPresetController (q))
            continue;
        if (! resetMissing || isOneOf (q->name, { "MasterTempo", "Grand Master", "Master Speed", "Autoplay Bank" }))
            continue;
        if (q->enabled)
            q->setVal (0.0f, obsValueChanged);
        if (presetMidiEnabled)
        {
            q->setMidiCC (0, -1);
            q->setMidiNRPN (0, -1);
        }
    }

    // Counted before the notification, so an observer that reads the counter already sees this
    // load included.
    ++presetsApplied;
    notify (obsPresetLoaded);
    applyingPreset = false;
}

// Any thread may queue a request; only the message thread applies one at once, so only it marks
// the preset it is handling.
void CompoundModule::loadPreset (CmPreset* preset, bool immediate, bool)
{
    // Stops a second load of the preset that the immediate path is applying right now, for
    // instance when an observer of obsPresetLoaded asks for it again.
    if (requestedPreset == preset)
        return;
    if (immediate)
    {
        requestedPreset = preset;
        doLoadPreset (preset);
        requestedPreset = nullptr;
        return;
    }
    const juce::ScopedLock lock (ploadCritSect);
    // Drops a repeat of the newest request and nothing else: A, A queues one load, while A, B, A
    // queues three, so the last one asked for is still the last applied.
    if (pendingPresets.empty() || pendingPresets.back() != preset)
        pendingPresets.push_back (preset);
}

// Applies the queued presets in the order they were asked for. The work happens on a private
// batch, so a preset queued while another is being applied waits for the next call.
void CompoundModule::loadPendingPresets()
{
    // exchange takes the index and resets it to -1 in one step, so a request is served once. It
    // goes through the queue, and therefore into the batch taken just below. An index outside
    // allPresets is dropped.
    if (const int n = requestedPresetIndex.exchange (-1); n >= 0 && n < (int) allPresets.size() && allPresets[(size_t) n] != nullptr)
        loadPreset (allPresets[(size_t) n], false);
    std::vector<CmPreset*> batch;
    {
        const juce::ScopedLock lock (ploadCritSect);
        // Two swaps keep the lock short: batch takes the requests, and the queue gets the empty
        // spare buffer with the capacity it has gathered, so later requests seldom need to
        // allocate under the lock.
        batch.swap (pendingPresets);
        pendingPresets.swap (spareQueue);
    }
    for (auto* p : batch)
        doLoadPreset (p);
    batch.clear();
    // Keeps the larger of the two emptied buffers as the spare for the next pass.
    if (batch.capacity() > spareQueue.capacity())
        spareQueue.swap (batch);
}

// Builds a snapshot of the present state as a new record that the caller owns; it is not entered
// in allPresets or a bank. Unmodulated values are taken, so the momentary swing of a modulation is
// not frozen into the preset.
CmPreset* CompoundModule::getCurrentPreset()
{
    auto* preset = new CmPreset ("Current Preset");
    for (auto* q : params)
    {
        if (q->className == "VuParam")
            continue;
        if (auto* s = dynamic_cast<StringParam*> (q))
            preset->textParams.emplace_back (utf8 (q->name), utf8 (s->text));
        else
            preset->addCmPresetParam (utf8 (q->name), q->getUnmodulatedVal(), q->midiChannel, q->midiController, q->nrpn);
    }
    // The root tag is the one parseCustomData searches for when the preset is applied.
    juce::XmlElement custom ("HarnwickPreset");
    getCustomData (&custom);
    preset->customData = utf8 (xmlDocumentText (custom, false));
    preset->algorithmName = utf8 (name);
    return preset;
}

// Writes the live values of the top compound's parameters, not those in the preset record, which
// supplies its names and the entries this graph lacks. The chunk is allocated with new[] and the
// caller must release it with delete[].
void CompoundModule::presetToChunkV4 (CmPreset* preset, char*& chunk, unsigned& length)
{
    CompoundModule* root = this;
    while (root->parent != nullptr)
        root = root->parent;

    std::vector<CmPresetParam> stored;
    std::set<std::string> names;
    for (auto* q : root->params)
    {
        const float v = q->getUnmodulatedVal();
        auto name = utf8 (q->name);
        if (storedInState (name, v))
            stored.emplace_back (name, v, q->midiChannel, q->midiController, q->nrpn);
        // Names go in even when storedInState leaves the value out. Otherwise the loop below would
        // take the parameter for one the graph lacks and write the preset's old value for it.
        names.insert (std::move (name));
    }
    // The preset's entries of parameters this graph does not have (channels of universes the
    // universe count hides) are written as the preset holds them.
    for (const auto& p : preset->presetParams)
        if (p.value != 0.0f && names.insert (p.name).second)
            stored.push_back (p);
    auto element = makePresetElement ({ product, versionMajor, versionMinor, versionPatch, preset->name, preset->algorithmName },
                                      stored);
    getCustomData (element.get());
    const auto bytes = xmlPresetChunk (*element);
    length = (unsigned) bytes.getSize();
    chunk = new char[length];
    std::memcpy (chunk, bytes.getData(), length);
}

// Writes the preset in the layout its algorithm version calls for, then reads the file back into
// the same record. The result tells whether the file was written; a failed read back still returns
// true and leaves the record as it was.
bool CompoundModule::savePreset (CmPreset* preset, const std::string& path)
{
    if (! isInsideFolder (path, presetsFolder) || ! juce::File::isAbsolutePath (path) || juce::File (path).isDirectory())
        return false;

    juce::MemoryBlock bytes;
    if (algorithmVersion <= 10)
        bytes = lineLayoutChunk (*preset);
    else if (algorithmVersion == 11)
        bytes = headedLineLayoutChunk (*preset);
    else
    {
        char* chunk = nullptr;
        unsigned length = 0;
        presetToChunkV4 (preset, chunk, length);
        bytes.replaceAll (chunk, length);
        delete[] chunk;
    }
    if (bytes.isEmpty() || ! writeFileAtomically (juce::File (path), bytes.getData(), bytes.getSize()))
        return false;

    // The record is overwritten in place, so pointers to it in banks and lists stay valid. The
    // bank, its name and the loaded flag belong to the running show, not to the freshly read
    // record, and are put back afterwards.
    const auto bankName = preset->bankName;
    auto* bank = preset->bank;
    const bool loaded = preset->loaded;
    CmPreset* read = nullptr;
    if (createPreset (path, read))
    {
        *preset = *read;
        delete read;
        preset->bankName = bankName;
        preset->bank = bank;
        preset->loaded = loaded;
    }
    return true;
}

// On success the caller owns the new record; on failure preset is left untouched. The checks run
// from the raw bytes to the text to the finished record, and the first reason found is the one
// reported.
bool CompoundModule::createPreset (const std::string& path, CmPreset*& preset, juce::String* whyNotRead)
{
    if (path.empty() || ! juce::File::isAbsolutePath (path))
        return false;
    const juce::File file (path);
    auto bytes = readBoundedFile (file, file_kinds::preset);
    const bool xmlLayout = presetFilesAreXml (algorithmVersion);
    XmlFileRead xml;
    if (xmlLayout)
        xml = readXmlOfFile (bytes, file, file_kinds::preset, XmlForm::document);
    // Whatever keeps a file from being read, it is named with why, and its bytes are left alone.
    const auto notRead = [&] (const juce::String& why) {
        tellFileNotRead (this, "The preset " + file.getFullPathName() + " was not read: " + why
                                   + ". It keeps its place in its bank, and comes back there once it can be read.");
        if (whyNotRead != nullptr)
            *whyNotRead = why;
        return false;
    };
    // Just a refused read is reported with its reason. Another failed read returns false without a
    // message, and whyNotRead stays as the caller set it.
    if (! bytes.ok())
        return bytes.outcome == BoundedRead::Outcome::refused ? notRead (bytes.reason) : false;
    const auto text = xmlLayout ? xml.text : bytes.text();
    auto why = presetBytesWhyNotRead (bytes.bytes, text);
    if (why.isEmpty() && xmlLayout)
        why = presetTextWhyNotRead (xml);
    if (why.isNotEmpty())
        return notRead (why);
    std::unique_ptr<CmPreset> read (readPresetTree (text, algorithmVersion, xml.root.get()));
    if (const auto refusal = presetRefusal (bytes.bytes, text, xml.root.get(), *read, utf8 (name)); refusal.isNotEmpty())
        return notRead (refusal);
    preset = read.release();
    return true;
}

// The text is taken up to its first zero byte, so chunk must be zero-terminated; length is handed
// on separately. A null chunk reads as empty text.
CmPreset* CompoundModule::chunkToPresetV2 (const char* chunk, unsigned length, std::string& error)
{
    return readLineLayout (chunk != nullptr ? std::string (chunk) : std::string(), length, error);
}

// False has two meanings, told apart by whyKept: left unset, there was no file to remove; filled
// in, the file exists and could not be removed. deletePresetBank reports just the second case.
bool CompoundModule::deletePresetFile (CmPreset* preset, juce::String* whyKept)
{
    if (preset->bank == nullptr)
        return false;
    const auto folder = childPath (presetsFolder, preset->bank->name);
    const auto path = childPath (folder, preset->name + "." + presetExtension);
    struct stat st {};
    if (path.empty() || ! isSafeName (preset->name) || path_access::lookAt (path, st) != 0 || S_ISDIR (st.st_mode))
        return false;
    if (path_access::removeFile (path))
        return true;
    const juce::String error (std::strerror (errno));
    if (whyKept != nullptr)
        *whyKept = "its file " + juce::String::fromUTF8 (path.c_str()) + " could not be removed (" + error + ")";
    return false;
}

bool CompoundModule::loadBanksAndPresets (const std::string& folder)
{
    const FilesNotReadDuringLoad gathered (this);
    // The old records go before presetsFolder changes, because deletePresetsAndBanks first flushes
    // held-back bank changes, which belong to the old show.
    deletePresetsAndBanks();
    presetsFolder = folder;
    // Lets PresetControl::followShow notice a reload even when the folder and the bank addresses
    // are the same as before.
    ++showLoads;
    PresetFactory (this, folder, "prt").build();

    ADspModule* controller = nullptr;
    // With several preset controllers the last one is used. updateParams (0) makes it rebuild its
    // lists now, before the show configuration is loaded.
    for (auto* m : modules)
        if (m->className == "PresetControl")
            controller = m;
    if (controller != nullptr)
        controller->updateParams (0);
    presetExtension = "prt";

    CompoundModule* root = this;
    while (root->parent != nullptr)
        root = root->parent;
    // The first ShowConfiguration of the top compound decides the result. Without one the answer
    // is false, although the banks and presets have been loaded.
    for (auto* m : root->modules)
        if (auto* config = dynamic_cast<ShowConfiguration*> (m))
        {
            const bool ok = config->doLoad();
            m->notify (obsReload);
            return ok;
        }
    return false;
}

// The module takes ownership: deletePresetsAndBanks deletes the bank later.
void CompoundModule::addPresetBank (CmPresetBank* bank)
{
    presetBanks.push_back (bank);
    bank->owner = this;
    ++presetListEdits;
}

std::string CompoundModule::getFullPresetPath (CmPreset* preset)
{
    // The name and extension must form a single path component, so that the file stays in its
    // bank's folder. An empty string means there is no usable path.
    if (! isSafeName (preset->name) || presetExtension.find_first_of ("/\\") != std::string::npos)
        return {};
    return childPath (childPath (presetsFolder, preset->bankName), preset->name + "." + presetExtension);
}

std::string CompoundModule::getFullBankPath (CmPresetBank* bank)
{
    return childPath (presetsFolder, bank->name);
}

bool CompoundModule::createPresetBankFolder (CmPresetBank* bank)
{
    const auto path = getFullBankPath (bank);
    if (path.empty() || ! juce::File::isAbsolutePath (path))
        return false;
    struct stat st {};
    const int there = path_access::lookAt (path, st);
    // lookAt gives a negative errno, and just the two codes for "nothing there" let the folder be
    // made. An existing entry, or one that cannot be examined, is a refusal.
    if (there == 0 || (there != -ENOENT && there != -ENOTDIR) || folderWriteRefusal (juce::File (path)).isNotEmpty())
        return false;
    return path_access::makeFolders (path);
}

// Deletes the bank's presets with their files, then its folder, then closes the gap in the bank
// order. The returned texts name what stayed on disk or could not be written; an index out of
// range gives an empty list.
juce::StringArray CompoundModule::deletePresetBank (int index, bool)
{
    if (index < 0 || index >= (int) presetBanks.size())
        return {};
    auto* bank = presetBanks[(size_t) index];
    juce::StringArray stays;
    // Every preset of the bank goes, each once, whether or not the show's list holds it.
    const auto doomed = bank->bankPresets;
    // Must come before the first delete, so that neither currentPreset nor the load queue keeps a
    // pointer to a destroyed preset.
    forgetPresets (doomed);
    std::set<CmPreset*> destroyed;
    for (auto* p : doomed)
    {
        // A preset listed twice is already deleted at its second turn, so its address is compared
        // here before anything in it is touched.
        if (! destroyed.insert (p).second)
            continue;
        juce::String whyKept;
        if (! deletePresetFile (p, &whyKept) && whyKept.isNotEmpty())
            stays.add ("the preset '" + juce::String::fromUTF8 (p->name.c_str()) + "' stays on disk: " + whyKept);
        allPresets.erase (std::remove (allPresets.begin(), allPresets.end(), p), allPresets.end());
        for (auto* list : { &presetBanks, &retiredBanks })
            for (auto* b : *list)
                b->bankPresets.erase (std::remove (b->bankPresets.begin(), b->bankPresets.end(), p), b->bankPresets.end());
        delete p;
    }

    const auto folderPath = getFullBankPath (bank);
    if (! folderPath.empty() && juce::File::isAbsolutePath (folderPath))
    {
        // The bank's own file and the Finder's .DS_Store go first, because the folder can be
        // removed just when it is empty.
        path_access::removeFile (folderPath + "/bank.xml");
        path_access::removeFile (folderPath + "/.DS_Store");
        struct stat st {};
        // A folder that also holds what is not the bank's stays, with that; the next load lists it.
        if (! path_access::removeEmptyFolder (folderPath) && path_access::lookAt (folderPath, st) == 0)
        {
            const juce::String error (std::strerror (errno));
            stays.add ("its folder " + juce::String::fromUTF8 (folderPath.c_str()) + " stays (" + error
                       + "), and the next load of the show lists it again");
        }
    }
    presetBanks.erase (std::remove (presetBanks.begin(), presetBanks.end(), bank), presetBanks.end());
    // The preset controller may still point at the record until it rebuilds its lists.
    retiredBanks.push_back (bank);
    ++presetListEdits;
    stays.addArray (renumberBanks());
    return stays;
}

// Makes bankOrder equal to the position in the list and saves it: orders 0, 1, 3 become 0, 1, 2. A
// bank whose file was set aside at load gets its new order in memory, but its file is not written.
juce::StringArray CompoundModule::renumberBanks()
{
    // Stable, so banks of equal order keep their (sorted) listing order.
    std::stable_sort (presetBanks.begin(), presetBanks.end(), compBanks);
    ++presetListEdits;
    juce::StringArray notWritten;
    for (size_t i = 0; i < presetBanks.size(); ++i)
    {
        presetBanks[i]->bankOrder = (int32_t) i;
        juce::String why;
        if (! presetBanks[i]->fileSetAsideAtLoad && ! presetBanks[i]->saveConfigFile (&why))
            notWritten.add (why);
    }
    return notWritten;
}

// Call this before the presets are deleted. It clears currentPreset if it is among them and takes
// them out of the load queue.
void CompoundModule::forgetPresets (const std::vector<CmPreset*>& gone)
{
    const std::set<CmPreset*> set (gone.begin(), gone.end());
    if (set.count (currentPreset) != 0)
        currentPreset = nullptr;
    const juce::ScopedLock lock (ploadCritSect);
    pendingPresets.erase (std::remove_if (pendingPresets.begin(), pendingPresets.end(),
                                          [&set] (CmPreset* p) { return set.count (p) != 0; }),
                          pendingPresets.end());
}

void CompoundModule::flushBankChanges()
{
    for (auto* m : modules)
        m->flushBankChanges();
}

void CompoundModule::deletePresetsAndBanks()
{
    // A bank change still held back (a tempo waiting for quiet) goes to its file while the bank lives.
    flushBankChanges();
    // Sets, because a bank or preset may be reachable through more than one list and must be
    // deleted once.
    std::set<CmPresetBank*> banks (presetBanks.begin(), presetBanks.end());
    banks.insert (retiredBanks.begin(), retiredBanks.end());
    std::set<CmPreset*> presets (allPresets.begin(), allPresets.end());
    for (auto* b : banks)
        presets.insert (b->bankPresets.begin(), b->bankPresets.end());
    forgetPresets ({ presets.begin(), presets.end() });
    // Emptied before the presets are deleted, so no bank still points at a destroyed preset when
    // its own turn comes.
    for (auto* b : banks)
        b->bankPresets.clear();
    for (auto* p : presets)
        delete p;
    for (auto* b : banks)
        delete b;
    allPresets.clear();
    presetBanks.clear();
    retiredBanks.clear();
}
