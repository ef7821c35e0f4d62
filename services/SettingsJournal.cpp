/*
 * Builds and reads a journal for a save in place: the new settings bytes, then one record of the
 * file they replace. make stores that old file as the runs it shares with the new bytes at either
 * end plus the differing middle; read rebuilds it and accepts it when length and hash agree.
 * stateOf weighs what read returned against the file's present bytes and inode, telling a finished
 * save from one not begun, cut short or overtaken by another change. Nothing here touches the
 * disk.
 */
#include "services/SettingsJournal.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace settings_journal
{
namespace
{
// XML allows a comment after the root element, so a journal taken whole, record included, still
// parses to the same settings.
constexpr std::string_view kRecordStart = "<!-- Pellaro settings journal:";
constexpr std::string_view kRecordEnd = " -->\r\n";

std::string_view viewOf (const juce::MemoryBlock& bytes)
{
    return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
}

uint64_t hashOf (std::string_view bytes)
{
    // FNV-1a: it tells the bytes made again from a record that does not add up from the file's.
    uint64_t h = 14695981039346656037ull;
    // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and the
    // hash would differ between platforms.
    for (const auto c : bytes)
        h = (h ^ (uint8_t) c) * 1099511628211ull;
    return h;
}

size_t commonStart (std::string_view a, std::string_view b)
{
    const auto most = std::min (a.size(), b.size());
    size_t n = 0;
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

// The common end of a and b past their first start bytes.
size_t commonTail (std::string_view a, std::string_view b, size_t start)
{
    // Leaving out the first start bytes keeps the two runs from overlapping: for "aa" and "aaa"
    // start is 2 and the tail 0; a tail of 2 would make the middle's length in make wrap below
    // zero.
    const auto most = std::min (a.size(), b.size()) - start;
    size_t n = 0;
    while (n < most && a[a.size() - 1 - n] == b[b.size() - 1 - n])
        ++n;
    return n;
}

std::string hex (uint64_t v)
{
    return juce::String::toHexString ((juce::int64) v).paddedLeft ('0', 16).toStdString();
}

// The record's fields, "name=value" separated by single spaces; empty where one is given twice or
// the text is not of that form.
std::map<std::string, std::string> fieldsOf (std::string_view text)
{
    std::map<std::string, std::string> fields;
    while (! text.empty())
    {
        if (text.front() != ' ')
            return {};
        text.remove_prefix (1);
        const auto end = std::min (text.find (' '), text.size());
        const auto field = text.substr (0, end);
        // Split at the first '=', so that Base64 padding at the end of over-middle stays in the
        // value.
        const auto equals = field.find ('=');
        if (equals == std::string_view::npos || ! fields.emplace (field.substr (0, equals), field.substr (equals + 1)).second)
            return {};
        text.remove_prefix (end);
    }
    return fields;
}

bool number (const std::map<std::string, std::string>& fields, const char* name, uint64_t& value, int base = 10)
{
    // No more digits than 64 bits hold whatever they are: a longer field is none of ours.
    const auto it = fields.find (name);
    if (it == fields.end() || it->second.empty() || it->second.size() > (base == 16 ? 16u : 19u))
        return false;
    value = 0;
    for (const auto c : it->second)
    {
        const int digit = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return false;
        value = value * (uint64_t) base + (uint64_t) digit;
    }
    return true;
}
} // namespace

juce::MemoryBlock make (const juce::MemoryBlock& settings, const juce::MemoryBlock& over, uint64_t overInode)
{
    const auto now = viewOf (settings), before = viewOf (over);
    const auto start = commonStart (now, before);
    const auto tail = commonTail (now, before, start);
    // Old "abcXdef" and new "abcYZdef" give start 3, tail 3 and a middle of 7 - 3 - 3 = 1 byte,
    // "X".
    const auto middle = before.substr (start, before.size() - start - tail);
    std::string record (kRecordStart);
    record += " settings=" + std::to_string (now.size()) + " over-inode=" + std::to_string (overInode) + " over-bytes="
              + std::to_string (before.size()) + " over-hash=" + hex (hashOf (before)) + " same-start=" + std::to_string (start)
              + " same-tail=" + std::to_string (tail)
              + " over-middle=" + juce::Base64::toBase64 (middle.data(), middle.size()).toStdString();
    record += kRecordEnd;
    juce::MemoryBlock journal (settings);
    journal.append (record.data(), record.size());
    return journal;
}

Contents read (const juce::MemoryBlock& journal)
{
    Contents contents;
    if (! journal.isEmpty()) // JUCE's copy of an empty block hands memcpy a null pointer
        contents.settings = journal;
    const auto bytes = viewOf (journal);
    if (bytes.size() < kRecordEnd.size() || bytes.substr (bytes.size() - kRecordEnd.size()) != kRecordEnd)
        return contents;
    // Searched from the back, since the settings may hold the same text themselves, while the
    // record's Base64 cannot.
    const auto at = bytes.rfind (kRecordStart);
    if (at == std::string_view::npos)
        return contents;
    const auto fields = fieldsOf (bytes.substr (at + kRecordStart.size(), bytes.size() - kRecordEnd.size() - at - kRecordStart.size()));
    uint64_t settingsBytes = 0, inode = 0, overBytes = 0, hash = 0, start = 0, tail = 0;
    const auto middle = fields.find ("over-middle");
    // The record must give the exact length of what precedes it. On a mismatch, as on the other
    // early returns, the whole journal stays as the settings, without a record.
    if (! number (fields, "settings", settingsBytes) || settingsBytes != at || ! number (fields, "over-inode", inode)
        || ! number (fields, "over-bytes", overBytes) || ! number (fields, "over-hash", hash, 16) || ! number (fields, "same-start", start)
        || ! number (fields, "same-tail", tail) || middle == fields.end() || overBytes > kMaxBytes)
        return contents;
    const auto settings = bytes.substr (0, at);
    const auto shared = std::min ((uint64_t) settings.size(), overBytes);
    // Tested in this order so that shared - start cannot wrap; start + tail is then at most
    // overBytes, which the size check below relies on.
    if (start > shared || tail > shared - start)
        return contents;
    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, middle->second) || decoded.getDataSize() != overBytes - start - tail)
        return contents;
    juce::MemoryBlock over (settings.data(), (size_t) start);
    over.append (decoded.getData(), decoded.getDataSize());
    over.append (settings.data() + settings.size() - tail, (size_t) tail);
    if (hashOf (viewOf (over)) != hash)
        return contents;
    contents.settings = juce::MemoryBlock (settings.data(), settings.size());
    contents.hasRecord = true;
    contents.overInode = inode;
    contents.over = std::move (over);
    contents.recordBytes = bytes.size() - at;
    return contents;
}

FileState stateOf (const Contents& journal, const juce::MemoryBlock& file, uint64_t inode, bool reads)
{
    const auto now = viewOf (file), written = viewOf (journal.settings), before = viewOf (journal.over);
    if (now == written)
        return FileState::whole;
    if (! journal.hasRecord)
        return reads ? FileState::changed : FileState::inPart;
    if (inode != journal.overInode)
        return FileState::changed;
    if (now == before)
        return FileState::asBefore;
    // The save writes the new bytes over the old ones from the start, then cuts the file to their
    // length: until then the file is the new bytes up to some point k and the old ones after it.
    const auto upTo = commonStart (now, written);
    // The write has passed the old end, so no old bytes can remain: the file must be a beginning
    // of the new bytes.
    if (now.size() > before.size())
        return upTo == now.size() ? FileState::inPart : FileState::changed;
    // Writing over the old bytes does not shorten the file, and after the final cut it would have
    // matched as whole above.
    if (now.size() < before.size())
        return FileState::changed;
    // Finds where the old bytes that reach to the end begin; a save cut short has that point at or
    // before upTo. With old "AAAA" and new "BBBBBB", "BBAA" gives 2 and 2, in part; "BXAA" gives 2
    // but upTo 1, changed.
    size_t firstOld = now.size();
    while (firstOld > 0 && now[firstOld - 1] == before[firstOld - 1])
        --firstOld;
    return firstOld <= upTo ? FileState::inPart : FileState::changed;
}
} // namespace settings_journal
