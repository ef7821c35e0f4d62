#pragma once

#include "editor/CommonControls.h"
#include "editor/EditorDialogs.h"
#include "editor/EditorGlobals.h"
#include "editor/LumorV2View.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "plugin/ShellFixture.h"

#include <deque>
#include <memory>

// Dialogs that record what they were asked and answer from a queue (Yes when it is empty).
struct FakeDialogs : EditorDialogs
{
    struct Shown
    {
        juce::String title, text;
    };

    FakeDialogs() { EditorDialogs::install (this); }

    void showMessage (const juce::String& title, const juce::String& text, juce::Component*) override
    {
        shown.push_back ({ title, text });
    }
    void askYesNo (const juce::String& title, const juce::String& text, juce::Component*,
                   std::function<void (bool)> answer) override
    {
        shown.push_back ({ title, text });
        bool yes = true;
        if (! answers.empty())
        {
            yes = answers.front();
            answers.pop_front();
        }
        answer (yes);
    }

    // Windows stay off the screen: a plain component holding the content, deleted by whoever
    // closes it or else with the fake.
    struct Window : juce::Component
    {
        juce::String title;
        std::unique_ptr<juce::Component> content;
    };
    juce::Component* showWindow (const juce::String& title, std::unique_ptr<juce::Component> content,
                                 juce::Component*) override
    {
        auto* w = new Window();
        w->setName (title);
        w->content = std::move (content);
        w->addAndMakeVisible (*w->content);
        windows.push_back (w);
        return w;
    }
    ~FakeDialogs() override
    {
        EditorDialogs::install (nullptr);
        for (auto& w : windows)
            delete w.getComponent();
    }

    std::vector<Shown> shown;
    std::deque<bool> answers;
    std::vector<juce::Component::SafePointer<juce::Component>> windows;
};

// A working processor with the shipped algorithm, drivers that send nothing, a temporary home and
// fake dialogs; editors are opened and closed as a host would.
struct EditorFixture : ShellFixture
{
    void SetUp() override
    {
        ShellFixture::SetUp();
        processor = std::make_unique<PluginAudioProcessor>();
    }

    void TearDown() override
    {
        closeEditor();
        processor.reset();
        ShellFixture::TearDown();
    }

    PluginAudioProcessorEditor& openEditor()
    {
        editor.reset (static_cast<PluginAudioProcessorEditor*> (processor->createEditor()));
        return *editor;
    }
    void closeEditor() { editor.reset(); }

    LumorV2View& view() { return *editor->view(); }
    VertPanel& tree() { return *view().vertPanel; }
    CommonControls& strip() { return *tree().upperRow->controlStrip; }

    FakeDialogs dialogs;
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<PluginAudioProcessorEditor> editor;
};
