#pragma once

// User notifications for tests: installed while the object lives, it records every message and
// question, keeps every file choice until the test answers it, answers yes/no questions from a
// script (keeping them open when the script is empty) and runs progress jobs on the calling thread.

#include "framework/threads/UserNotifications.h"

#include <deque>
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
    void showWarning (const juce::String& title, const juce::String& text) override { warnings.push_back ({ title, text }); }

    void askYesNo (const juce::String& title, const juce::String& text, std::function<void (bool)> answer) override
    {
        questions.push_back ({ title, text });
        if (scriptedAnswers.empty())
        {
            openQuestions.push_back (std::move (answer));
            return;
        }
        const bool yes = scriptedAnswers.front();
        scriptedAnswers.pop_front();
        answer (yes);
    }

    // Answers the oldest open question.
    void answer (bool yes)
    {
        auto pending = std::move (openQuestions.front());
        openQuestions.erase (openQuestions.begin());
        pending (yes);
    }

    void runWithProgress (const juce::String& title, std::function<void (ProgressReport&)> work, std::function<void()> done) override
    {
        struct Recorder : ProgressReport
        {
            explicit Recorder (FakeNotifications& n) : owner (n) {}
            void setStatus (const juce::String& text) override { owner.progressStatus.add (text); }
            void setProgress (double fraction) override { owner.progressValues.push_back (fraction); }
            FakeNotifications& owner;
        } recorder { *this };
        progressTitles.add (title);
        if (work)
            work (recorder);
        if (done)
            done();
    }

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

    std::vector<Message> messages, warnings, questions;
    std::deque<bool> scriptedAnswers;
    std::vector<std::function<void (bool)>> openQuestions;
    juce::StringArray progressTitles, progressStatus;
    std::vector<double> progressValues;
    juce::StringArray chooserTitles;
    std::vector<std::function<void (juce::StringArray)>> choices;
};
