#pragma once

// User notifications for tests: installed while the object lives, it records every message and
// keeps every file choice until the test answers it.

#include "framework/UserNotifications.h"

#include <functional>
#include <vector>

struct FakeNotifications : UserNotifications
{
    struct Message
    {
        juce::String title, text;
    };

    FakeNotifications() { UserNotifications::install (this); }
    ~FakeNotifications() override { UserNotifications::install (nullptr); }

    void showInformation (const juce::String& title, const juce::String& text) override { messages.push_back ({ title, text }); }

    void chooseSampleFiles (const juce::String& title, std::function<void (juce::StringArray)> answer) override
    {
        chooserTitles.add (title);
        choices.push_back (std::move (answer));
    }

    // Answers the oldest open choice with paths (empty: cancelled).
    void choose (const juce::StringArray& paths)
    {
        auto answer = std::move (choices.front());
        choices.erase (choices.begin());
        answer (paths);
    }

    std::vector<Message> messages;
    juce::StringArray chooserTitles;
    std::vector<std::function<void (juce::StringArray)>> choices;
};
