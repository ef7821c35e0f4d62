#include "framework/threads/PublishedText.h"

#include "framework/files/PublicFolder.h"

namespace
{
template <typename Value>
const juce::String& textOf (const Value& value)
{
    if constexpr (std::same_as<Value, juce::String>)
        return value;
    else
        return value.text();
}
} // namespace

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
    return textOf (*value());
}

template class PublishedText<juce::String>;
template class PublishedText<PublicFolder>;
