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
    ~FakeDialogs() override { EditorDialogs::install (nullptr); }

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

    void askText (const juce::String& title, const juce::String& initialText, juce::Component*,
                  std::function<void (bool, const juce::String&)> answer) override
    {
        shown.push_back ({ title, initialText });
        if (beforeAnswer)
            beforeAnswer();
        if (texts.empty())
            return answer (false, {});
        auto text = texts.front();
        texts.pop_front();
        answer (text.isNotEmpty() || ! cancelEmpty, text);
    }

    void showMenu (const juce::PopupMenu& menu, juce::Component*, std::function<void (int)> chosen) override
    {
        menus.push_back (menu);
        int choice = 0;
        if (! menuChoices.empty())
        {
            choice = menuChoices.front();
            menuChoices.pop_front();
        }
        chosen (choice);
    }

    std::vector<Shown> shown;
    std::deque<bool> answers;
    std::vector<juce::PopupMenu> menus;
    std::deque<juce::String> texts; // typed into prompts in turn; Cancel once they run out
    bool cancelEmpty = false;       // an empty text answers Cancel
    std::function<void()> beforeAnswer; // runs while a prompt is open
    std::deque<int> menuChoices; // 0 (dismissed) when empty
};

// The scripts the processors of this program were asked to run (full paths), in order.
std::vector<juce::String>& scriptsRun();

// A working processor with the shipped algorithm, drivers that send nothing, a temporary home and
// fake dialogs; editors are opened and closed as a host would.
struct EditorFixture : ShellFixture
{
    void SetUp() override
    {
        ShellFixture::SetUp();
        viewOglEnabled = false; // pixels are read back from software snapshots
        processor = std::make_unique<PluginAudioProcessor>();
        scriptsRun().clear();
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
