/*
 * Turns a fixture description text into channels with a label for each of the 256 DMX values, and
 * separately sorts a fixture's channels into heads by their function names. The parser splits the
 * text into lines and takes a channel name followed by range lines; each range line is scanned
 * into a RangeLine, which then changes the channel being built. Lines it cannot use are noted in
 * the profile's problems and parsing goes on. The grouping works on names and dimmable flags
 * passed in by its caller and hands back channel indices.
 */
#include "lighting/FixtureProfile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
std::vector<std::string> splitLines (const std::string& text)
{
    // Line breaks are LF, CR or CR LF; a final break leaves an empty last line.
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\r' || c == '\n')
        {
            lines.push_back (std::move (line));
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
        else
        {
            line += c;
        }
    }
    // "a\n" gives "a" and "", while an empty text gives no lines at all.
    if (! text.empty())
        lines.push_back (std::move (line));
    return lines;
}

bool isBlank (const std::string& line)
{
    // An empty line counts as blank too. The unsigned char parameter matters: isspace is undefined
    // for negative values, which UTF-8 bytes can be as plain char.
    return std::all_of (line.begin(), line.end(), [] (unsigned char c) { return std::isspace (c); });
}

// A small scanner with the field rules of "%[^,\n],%d,%d,%f,%[^,\n]": a text field takes one or more
// characters up to a comma, numbers skip leading white space.
class FieldScanner
{
public:
    explicit FieldScanner (const std::string& s) : text (s) {}

    bool textField (std::string& out)
    {
        // Without a further comma, find gives npos and the field runs to the end of the text. The
        // comma itself stays unread for comma().
        const auto end = std::min (text.find (',', pos), text.size());
        if (end == pos)
            return false;
        out = text.substr (pos, end - pos);
        pos = end;
        return true;
    }

    bool comma()
    {
        if (pos >= text.size() || text[pos] != ',')
            return false;
        ++pos;
        return true;
    }

    bool intField (int& out)
    {
        // Works on a copy of the position, so a failed read leaves the scanner where it was.
        auto p = pos;
        while (p < text.size() && std::isspace ((unsigned char) text[p]))
            ++p;
        bool negative = false;
        if (p < text.size() && (text[p] == '+' || text[p] == '-'))
            negative = text[p++] == '-';
        if (p >= text.size() || ! std::isdigit ((unsigned char) text[p]))
            return false;
        long long v = 0;
        while (p < text.size() && std::isdigit ((unsigned char) text[p]))
        {
            // Stops growing at INT_MAX + 1, so long digit strings cannot overflow, and the extra
            // one lets a negative number still reach INT_MIN.
            v = std::min (v * 10 + (text[p] - '0'), (long long) INT_MAX + 1);
            ++p;
        }
        out = (int) std::clamp (negative ? -v : v, (long long) INT_MIN, (long long) INT_MAX);
        pos = p;
        return true;
    }

    // Read the same whatever the process's locale says a decimal point is.
    bool floatField()
    {
        auto p = pos;
        while (p < text.size() && std::isspace ((unsigned char) text[p]))
            ++p;
        // from_chars takes no leading plus, so the sign is skipped here. The value is thrown away,
        // as only the presence of a number counts; one out of float's range is still accepted.
        if (p < text.size() && (text[p] == '+' || text[p] == '-'))
            ++p;
        float v = 0.0f;
        const auto r = std::from_chars (text.data() + p, text.data() + text.size(), v);
        if (r.ec == std::errc::invalid_argument)
            return false;
        pos = (size_t) (r.ptr - text.data());
        return true;
    }

private:
    // Held by reference: the scanned string must outlive the scanner.
    const std::string& text;
    size_t pos = 0;
};

struct RangeLine
{
    // How many fields were read from the left before the first mismatch; the later ones keep their
    // defaults.
    int fields = 0;
    std::string marker, label;
    int from = 0, to = 0;
};

RangeLine readRangeLine (const std::string& line)
{
    // "DC" counts as "D" only with its number field; any other line is read without a number.
    {
        RangeLine r;
        FieldScanner s (line);
        if (s.textField (r.marker) && ++r.fields && s.comma() && s.intField (r.from) && ++r.fields
            && s.comma() && s.intField (r.to) && ++r.fields && s.comma() && s.floatField() && ++r.fields
            && s.comma() && s.textField (r.label))
            ++r.fields;
        // "DC,0,127,1,Dim" becomes marker D with label "Dim". "DC,0,127,Dim" stops at three fields
        // here, so the second reading keeps marker DC and takes "Dim" as its label.
        if (r.fields >= 4 && r.marker == "DC")
        {
            r.marker = "D";
            return r;
        }
    }
    RangeLine r;
    FieldScanner s (line);
    if (s.textField (r.marker) && ++r.fields && s.comma() && s.intField (r.from) && ++r.fields
        && s.comma() && s.intField (r.to) && ++r.fields && s.comma() && s.textField (r.label))
        ++r.fields;
    return r;
}

// The flags are set before the range is checked, so a line whose range labels nothing still
// counts: "B,-1,-1" sets blackout to -1. dimmable follows the latest line, while discrete stays
// set once a marker other than D or V has set it.
void applyRangeLine (const RangeLine& r, FixtureProfileChannel& ch, int lineNumber, std::vector<std::string>& problems)
{
    const bool percentages = r.marker == "D" || r.marker == "V";
    ch.dimmable = r.marker == "D";
    if (r.marker == "B")
        ch.blackout = std::clamp (r.from, -1, 255);
    if (! percentages)
        ch.discrete = true;

    // A reversed range, or one wholly outside 0..255, changes no labels and reports no problem.
    // One that is partly outside is cut to fit and reported below.
    if (r.from > r.to || r.to < 0 || r.from > 255)
        return;
    const int from = std::clamp (r.from, 0, 255), to = std::clamp (r.to, 0, 255);
    if (from != r.from || to != r.to)
        problems.push_back ("line " + std::to_string (lineNumber) + ": values outside 0..255 ignored");

    if (! percentages)
    {
        for (int v = from; v <= to; ++v)
            ch.labels.set (v, r.label);
        return;
    }
    // The step divides by one less than the number of steps, so the last values cap at 100.
    const float step = 100.0f / (float) (to - from - 1);
    // For 0..5 the step is 25 and the labels are 0, 25, 50, 75, 100, 100. Two values divide by
    // zero, and the infinite step is capped to give 0 and 100. A single value shows 0, its step
    // never being used.
    float percent = 0.0f;
    for (int v = from; v <= to; ++v)
    {
        const int shown = (int) percent;
        ch.labels.set (v, r.label.empty() ? juce::String (shown) : juce::String (r.label) + " " + juce::String (shown));
        percent = std::min (percent + step, 100.0f);
    }
}
} // namespace

const juce::StringArray& plainValueLabels()
{
    // Built once, at the first call. Having an entry at each index from 0 to 255 lets
    // applyRangeLine replace labels by value; StringArray::set would append beyond the end.
    static const juce::StringArray labels = []
    {
        juce::StringArray l;
        for (int v = 0; v < 256; ++v)
            l.add (juce::String (v));
        return l;
    }();
    return labels;
}

FixtureProfile parseFixtureProfileText (const std::string& bytes, int maxChannels)
{
    // Texts are UTF-8 from here on: bytes that are not valid UTF-8 count as one character each.
    const auto text = juce::String::createStringFromData (bytes.data(), (int) bytes.size()).toStdString();
    FixtureProfile profile;
    const auto lines = splitLines (text);
    int lastTo = 0;   // the end test sees the last to that a line gave, also across blocks
    size_t i = 0;
    // Whatever follows the last permitted channel is left unread.
    while (i < lines.size() && (int) profile.channels.size() < maxChannels)
    {
        while (i < lines.size() && isBlank (lines[i]))
            ++i;
        if (i == lines.size())
            break;

        // The reference holds for the whole block, since the vector grows only when the next block
        // starts. The first non-blank line is the name whatever it looks like, even a range line.
        auto& ch = profile.channels.emplace_back();
        ch.functionName = lines[i++];
        ch.labels = plainValueLabels();
        while (i < lines.size())
        {
            const auto r = readRangeLine (lines[i]);
            ++i;
            // Marker, from and to are enough; the label may be missing. As i has already moved on,
            // it is the one-based number of the line just read.
            if (r.fields >= 3)
            {
                lastTo = r.to;
                applyRangeLine (r, ch, (int) i, profile.problems);
            }
            else if (! isBlank (lines[i - 1]))
            {
                profile.problems.push_back ("line " + std::to_string (i) + ": not a range line");
            }
            // Only a to of exactly 255 ends a block, and it is compared before clamping, so 300
            // does not. After a finished block lastTo is still 255: the next channel's range line
            // must directly follow its name, because a blank line there would end that block at
            // once.
            if (lastTo == 255)
                break;
        }
    }
    return profile;
}

namespace
{
bool containsIgnoringCase (const juce::String& text, const char* word)
{
    return text.containsIgnoreCase (word);
}

// word occurs bounded by the text's ends or by characters that are neither letters nor digits, ignoring case.
bool containsWord (const juce::String& text, const char* word)
{
    const int length = (int) std::strlen (word);
    // Goes on from the next character after a rejected hit: "r" is refused inside "Strobe" but
    // found in "Strobe R". "R1" does not match, as a digit is no boundary.
    for (int at = text.indexOfIgnoreCase (word); at >= 0; at = text.indexOfIgnoreCase (at + 1, word))
    {
        const int end = at + length;
        const bool startsWord = at == 0 || ! juce::CharacterFunctions::isLetterOrDigit (text[at - 1]);
        const bool endsWord = end >= text.length() || ! juce::CharacterFunctions::isLetterOrDigit (text[end]);
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

bool equalsIgnoringCase (const juce::String& text, const char* word)
{
    return text.equalsIgnoreCase (word);
}

// Dimmable channels match loosely, by the name anywhere or the letter as a word. Others must equal
// the name, so a discrete "Red Strobe" is not taken for red.
bool isColourFunction (const juce::String& fn, bool dimmable, const char* name, const char* letter)
{
    if (dimmable)
        return containsIgnoringCase (fn, name) || containsWord (fn, letter);
    return equalsIgnoringCase (fn, name);
}
} // namespace

bool isRedFunction (const juce::String& fn, bool dimmable) { return isColourFunction (fn, dimmable, "red", "r"); }
bool isGreenFunction (const juce::String& fn, bool dimmable) { return isColourFunction (fn, dimmable, "green", "g"); }
bool isBlueFunction (const juce::String& fn, bool dimmable) { return isColourFunction (fn, dimmable, "blue", "b"); }

// The result holds at least one head, and its members are zero-based indices into channels. Each
// step claims channels through used, so the order of the steps decides which role a channel gets.
std::vector<HeadChannelSet> groupChannelsIntoHeads (const std::vector<HeadChannelInfo>& channels)
{
    const int n = (int) channels.size();
    std::vector<bool> used ((size_t) n, false);
    std::vector<juce::String> names;
    for (const auto& c : channels)
        names.push_back (juce::String::fromUTF8 (c.functionName.c_str()));
    // R, G and B are filled only together, one entry per matched triple, so they have equal
    // lengths and a red channel outside a triple is in none of them.
    std::vector<int> D, R, G, B, A, W, P, T, C;

    // RGB triples in every order; a window can match more than one order.
    static constexpr int orders[6][3] = { { 0, 1, 2 }, { 1, 0, 2 }, { 0, 2, 1 }, { 2, 1, 0 }, { 1, 2, 0 }, { 2, 0, 1 } };
    for (int k = 0; k + 2 < n; ++k)
    {
        // The leftmost window wins: once its channels are claimed, windows overlapping it are
        // skipped.
        if (used[(size_t) k] || used[(size_t) k + 1] || used[(size_t) k + 2])
            continue;
        for (const auto& o : orders)
        {
            // Each order gives the offsets of red, green and blue within the window, so { 1, 2, 0
            // } fits channels laid out blue, red, green.
            const auto r = (size_t) (k + o[0]), g = (size_t) (k + o[1]), b = (size_t) (k + o[2]);
            if (isRedFunction (names[r], channels[r].dimmable) && isGreenFunction (names[g], channels[g].dimmable)
                && isBlueFunction (names[b], channels[b].dimmable))
            {
                R.push_back (k + o[0]);
                G.push_back (k + o[1]);
                B.push_back (k + o[2]);
                used[(size_t) k] = used[(size_t) k + 1] = used[(size_t) k + 2] = true;
            }
        }
    }

    // A fixture of dimmable channels only, none of them in a triple, is a dimmer pack.
    if (n > 0 && std::none_of (used.begin(), used.end(), [] (bool u) { return u; })
        && std::all_of (channels.begin(), channels.end(), [] (const HeadChannelInfo& c) { return c.dimmable; }))
    {
        // Names no longer matter here, and marking all channels used leaves the name matching
        // below nothing to do.
        for (int k = 0; k < n; ++k)
            D.push_back (k);
        used.assign ((size_t) n, true);
    }

    for (int k = 0; k < n; ++k)
    {
        if (used[(size_t) k])
            continue;
        const auto& fn = names[(size_t) k];
        const bool dim = channels[(size_t) k].dimmable;
        std::vector<int>* list = nullptr;
        // The first match wins, so the order of these tests matters: a dimmable "Dimmer W" goes to
        // white, not to the dimmers.
        if (dim ? (containsIgnoringCase (fn, "amber") || containsWord (fn, "a")) : equalsIgnoringCase (fn, "amber"))
            list = &A;
        else if (dim ? (containsIgnoringCase (fn, "white") || containsWord (fn, "w")) : equalsIgnoringCase (fn, "white"))
            list = &W;
        else if (dim && (containsIgnoringCase (fn, "dimmer") || containsWord (fn, "dim")))
            list = &D;
        else if (containsIgnoringCase (fn, "pan"))
            list = &P;
        else if (containsIgnoringCase (fn, "tilt"))
            list = &T;
        else if (! dim && (containsIgnoringCase (fn, "colour") || containsWord (fn, "color") || containsWord (fn, "col")))
            list = &C;
        if (list != nullptr)
        {
            list->push_back (k);
            used[(size_t) k] = true;
        }
    }

    // -1 stands for no such channel. With "Pan" followed by "Pan Fine", both are listed but the
    // first is the one used.
    const auto first = [] (const std::vector<int>& l) { return l.empty() ? -1 : l.front(); };
    HeadChannelSet shared;
    shared.dimmer = first (D);
    shared.pan = first (P);
    shared.tilt = first (T);
    shared.colour = first (C);
    shared.red = first (R);
    shared.green = first (G);
    shared.blue = first (B);
    shared.amber = first (A);
    shared.white = first (W);

    std::vector<HeadChannelSet> heads;
    // Several dimmers without colours give one head per dimmer, all moving with the same pan, tilt
    // and colour channels.
    if (D.size() >= 2 && R.empty() && G.empty() && B.empty() && A.empty() && W.empty())
    {
        for (int d : D)
        {
            HeadChannelSet h;
            h.dimmer = d;
            h.pan = shared.pan;
            h.tilt = shared.tilt;
            h.colour = shared.colour;
            heads.push_back (h);
        }
        return heads;
    }

    const auto count = R.size();
    if (count > 0 && G.size() == count && B.size() == count && D.size() <= 1)
    {
        // Amber and white are dealt out one per head only if there are as many as triples. R G B W
        // R G B W gives whites 3 and 7 to two heads; in R G B R G B W both heads share white 6.
        const bool ownAmber = A.size() == count, ownWhite = W.size() == count;
        for (size_t i = 0; i < count; ++i)
        {
            HeadChannelSet h = shared;
            h.red = R[i];
            h.green = G[i];
            h.blue = B[i];
            if (ownAmber)
                h.amber = A[i];
            if (ownWhite)
                h.white = W[i];
            heads.push_back (h);
        }
        return heads;
    }
    // All else becomes a single head with the first channel of each kind, such as triples beside
    // two or more dimmers. With no channels, each index in it is -1.
    heads.push_back (shared);
    return heads;
}
