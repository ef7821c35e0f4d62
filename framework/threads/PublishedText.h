#pragma once

#include <juce_core/juce_core.h>

#include <concepts>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

// A text one thread replaces (a folder set at each engine start on the host's thread) while others
// read it (decoders, scans, the audio pass). Every assignment publishes a new immutable Value made
// from the text, as a whole; a reader takes the Value in force and keeps it while it holds it,
// never a text being replaced. Value is made from a juce::String and gives it back as text()
// (juce::String itself does); the ones in use are made in PublishedText.cpp.
template <typename Value = juce::String>
class PublishedText
{
public:
    PublishedText() = default;
    PublishedText (const PublishedText& other);
    PublishedText& operator= (const PublishedText& other);
    // Any text; "= {}" clears it.
    template <typename Text>
        requires std::convertible_to<const Text&, juce::String> && (! std::derived_from<Text, PublishedText>)
    PublishedText& operator= (const Text& text)
    {
        return assign (juce::String (text));
    }

    // The value as published last (never null: an empty text's when none was).
    std::shared_ptr<const Value> value() const;

    juce::String text() const;
    operator juce::String() const { return text(); }
    std::string toStdString() const { return text().toStdString(); }
    bool isEmpty() const { return text().isEmpty(); }
    bool isNotEmpty() const { return ! isEmpty(); }

protected:
    void publish (std::shared_ptr<const Value> next);

private:
    PublishedText& assign (const juce::String& text);

    std::shared_ptr<const Value> current;
    mutable std::mutex lock;
};

extern template class PublishedText<juce::String>;

template <typename Value, typename Text>
    requires std::convertible_to<const Text&, juce::String>
bool operator== (const PublishedText<Value>& a, const Text& b)
{
    return a.text() == juce::String (b);
}

template <typename Value>
std::ostream& operator<< (std::ostream& out, const PublishedText<Value>& published)
{
    return out << published.toStdString();
}
