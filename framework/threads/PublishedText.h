#pragma once

#include <juce_core/juce_core.h>

#include <concepts>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>

// A text one thread replaces (a folder set at each engine start on the host's thread) while others
// read it (decoders, scans, the audio pass). Every assignment publishes a new immutable Value made
// from the text, as a whole; a reader takes the Value in force and keeps it while it holds it,
// never a text being replaced. Value is made from a juce::String and gives it back as text()
// (juce::String itself does). Each Value in use is instantiated once, beside its own type
// (PublishedText.cpp for juce::String, framework/files/PublicDir.cpp for the public folder).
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

template <typename Value>
PublishedText<Value>::PublishedText (const PublishedText& other) : current (other.value())
{
}

template <typename Value>
PublishedText<Value>& PublishedText<Value>::operator= (const PublishedText& other)
{
    if (this != &other)
        publish (other.value());
    return *this;
}

template <typename Value>
PublishedText<Value>& PublishedText<Value>::assign (const juce::String& text)
{
    publish (std::make_shared<const Value> (text));
    return *this;
}

template <typename Value>
void PublishedText<Value>::publish (std::shared_ptr<const Value> next)
{
    std::shared_ptr<const Value> old;
    {
        const std::lock_guard<std::mutex> held (lock);
        old = std::exchange (current, std::move (next));
    }
    // The old value ends here or once its last reader lets go, never under the lock.
}

template <typename Value>
std::shared_ptr<const Value> PublishedText<Value>::value() const
{
    {
        const std::lock_guard<std::mutex> held (lock);
        if (current != nullptr)
            return current;
    }
    static const auto none = std::make_shared<const Value> (juce::String());
    return none;
}

template <typename Value>
juce::String PublishedText<Value>::text() const
{
    if constexpr (std::same_as<Value, juce::String>)
        return *value();
    else
        return value()->text();
}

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
