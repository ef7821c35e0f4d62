#pragma once

#include "framework/graph/ADspParam.h"

#include <cstdint>
#include <mutex>

// Typed parameters: each fixes part of the range and says how its value reads as text and back.
// None is visible at construction except a StringParam built visible; loaders publish them later.

// Milliseconds.
class TimeParam : public ADspParam
{
public:
    TimeParam (ADspModule* owner, const juce::String& name, float min, float max, float defaultValue,
               bool smoothable);
    juce::String convertNormValToDispVal (float v, bool flag) override;
    std::shared_ptr<const ValueTexts> valueTexts() override;
};

// Whole numbers: values are rounded half away from zero.
class IntegerParam : public ADspParam
{
public:
    IntegerParam (ADspModule* owner, const juce::String& name, float min, float max, float defaultValue,
                  bool smoothable);
    void setVal (float v, ObsReason reason) override;
    float convertDispValToNormVal (const juce::String& text) override;
    juce::String convertNormValToDispVal (float v, bool flag) override;
    std::shared_ptr<const ValueTexts> valueTexts() override;
};

// 0..1, shown as percent.
class PercentParam : public ADspParam
{
public:
    PercentParam (ADspModule* owner, const juce::String& name, float defaultValue);
    float convertDispValToNormVal (const juce::String& text) override;
    juce::String convertNormValToDispVal (float v, bool flag) override;
    std::shared_ptr<const ValueTexts> valueTexts() override;
};

// Hz, up to 20000, on a cubic control curve.
class FreqParam : public ADspParam
{
public:
    static constexpr float kMaxHz = 20000.0f;

    FreqParam (ADspModule* owner, const juce::String& name, float min, float defaultValue, bool smoothable);
    juce::String convertNormValToDispVal (float v, bool flag) override;
    std::shared_ptr<const ValueTexts> valueTexts() override;
};

// dB.
class VolParam : public ADspParam
{
public:
    VolParam (ADspModule* owner, const juce::String& name, float min, float max, float defaultValue,
              bool smoothable);
    juce::String convertNormValToDispVal (float v, bool flag) override;
    std::shared_ptr<const ValueTexts> valueTexts() override;
};

// The inverse of a ratio: 4:1 is stored as 0.25.
class RatioParam : public ADspParam
{
public:
    RatioParam (ADspModule* owner, const juce::String& name, float min, float max);
    float convertDispValToNormVal (const juce::String& text) override;
    juce::String convertNormValToDispVal (float v, bool flag) override;
    std::shared_ptr<const ValueTexts> valueTexts() override;
};

// A choice from a list of labels, stored as a position 0..1. Without a fixed slot count the first
// entry sits at 0, the last at 1 and the others in the middle of their slots; with fixedCount S the
// scale has max(N, S) slots and every entry sits a quarter into its slot, so the list can change
// length without moving the stored value of an entry.
class EnumParam : public ADspParam
{
public:
    EnumParam (ADspModule* owner, const juce::String& name, const char* const* labels, int labelCount);
    EnumParam (ADspModule* owner, const juce::String& name, const juce::StringArray& labels);

    float convertDispValToNormVal (const juce::String& text) override;
    juce::String convertNormValToDispVal (float v, bool flag) override;
    std::shared_ptr<const ValueTexts> valueTexts() override;

    // Selects entry i unless it is already selected.
    void setEnumVal (int i, ObsReason reason);
    // Replaces the entries; the stored value stays where it is.
    void setVals (const juce::StringArray& labels);

    int indexOfValue (float v) const;
    float valueOfIndex (int i) const;

    juce::StringArray entries; // replaced by setVals, emptied by clear() at most
    int32_t fixedCount = 0;

protected:
    // The entries' texts apart from the parameter; the same object while the entries stay the same.
    std::shared_ptr<const ValueTexts> entryTexts();

private:
    uint32_t entriesSet = 0;                          // setVals calls
    std::shared_ptr<const ValueTexts> entryTextsMade; // message thread
    uint32_t entriesSetMade = 0;                      // what it was made from
    int entryCountMade = 0, fixedCountMade = 0;
};

// A text value (status texts, file names). Its number plays no part.
class StringParam : public ADspParam
{
public:
    StringParam (ADspModule* owner, const juce::String& name, const juce::String& initialText, bool visible);

    // Stores t and notifies, unless t is already the text and force is false.
    virtual void setValueX (const juce::String& t, bool force);
    void setDispVal (const juce::String& s) override;
    juce::String getDispVal (bool flag) override;
    juce::String getDispModVal (bool flag) override;
    juce::String convertNormValToDispVal (float v, bool flag) override;

    // The short form of a text: texts of 3 characters or fewer whole; otherwise without the last
    // four characters (an extension) and without anything up to the last "/" or "\".
    static juce::String displayForm (const juce::String& t);

    juce::String text;
};

// The root's status text ("Error"), set from any thread: a banner of the editor's status line
// ("Flash:" stays until the next one, "Timeout:" shows for a moment) or a message box (any other
// text). Every text is stamped with the order in which it was sent, across all senders of the
// process, so that a text handed over late (the driver's last status, given to an editor when it
// opens) never replaces a newer one of its kind; the newest of each kind waits for the next editor.
class StatusParam : public StringParam
{
public:
    using Stamp = std::uint64_t;
    struct Sent
    {
        juce::String text;
        Stamp stamp = 0;
    };

    StatusParam (ADspModule* owner, const juce::String& name);

    // The next number of the order; a sender takes it as it sends.
    static Stamp nextStamp() noexcept;
    static bool isForStatusLine (const juce::String& text);

    // A text sent now.
    void setValueX (const juce::String& t, bool force) override;
    // A text sent when it took `stamp`: dropped when a newer text of its kind is already here.
    void setSent (const juce::String& t, bool force, Stamp stamp);
    // A message box text sent now after the box texts still waiting for an editor (a blank line
    // between), rather than in their place; alone once together they would pass kMostWaiting
    // characters (what a box shows of its text).
    void sendAfterUnseen (const juce::String& t);
    static constexpr int kMostWaiting = 2048;

    // The text set last, with its stamp (what an observer reads when notified).
    Sent current() const;
    // The newest banner for the status line (an empty text when none came).
    Sent newestForStatusLine() const;
    // The newest text for a message box, when no editor has shown it yet.
    Sent unseenBox() const;
    // An editor showed the box texts up to `stamp`.
    void markSeen (Stamp stamp);

private:
    mutable std::mutex sentLock;
    Sent line, box;     // under sentLock
    Stamp textStamp = 0; // under sentLock, with text
    Stamp seenUpTo = 0;  // under sentLock
};
