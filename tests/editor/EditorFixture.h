#pragma once

#include "editor/CommonControls.h"
#include "editor/EditorGlobals.h"
#include "editor/LumorV2View.h"
#include "gui/EditorDialogs.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "services/ShellFixture.h"

#include <deque>
#include <optional>
#include <memory>

// Dialogs that record what they were asked and answer from a queue (Yes when it is empty).
struct FakeDialogs : EditorDialogs
{
    struct Shown
    {
        juce::String title, text;
        juce::StringArray buttons;   // of a two-button question, or a menu's items ("-" a separator)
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
        reply ([this, answer] { answer (nextAnswer()); });
    }
    void askChoice (const juce::String& title, const juce::String& text, const juce::String& first,
                    const juce::String& second, juce::Component*, std::function<void (bool)> answer) override
    {
        shown.push_back ({ title, text, { first, second } });
        reply ([this, answer] { answer (nextAnswer()); });
    }
    // Prompts answer from texts (Cancel when it is empty); the initial text is kept as the shown text.
    void askText (const juce::String& title, const juce::String& initialText, juce::Component*,
                  std::function<void (std::optional<juce::String>)> answer) override
    {
        shown.push_back ({ title, initialText });
        if (beforeAnswer)
            beforeAnswer();
        reply ([this, answer] {
            std::optional<juce::String> text;
            if (! texts.empty())
            {
                text = texts.front();
                texts.pop_front();
            }
            if (text && text->isEmpty() && cancelEmpty)
                text.reset();
            answer (text);
        });
    }
    // Forms answer from forms (Cancel when it runs out): each entry's values replace the fields'
    // initial texts. The fields shown are kept with the form's title. A refusal of the form's check
    // is recorded as a message and the form stays: the next entry's values replace what the entry
    // before left in the fields.
    void askForm (const juce::String& title, const std::vector<FormField>& fields, juce::Component*,
                  std::function<void (std::optional<juce::StringPairArray>)> answer, FormCheck check) override
    {
        Shown s { title, {} };
        for (const auto& f : fields)
            s.buttons.add (f.name + "=" + f.initial);
        shown.push_back (s);
        formFields.push_back (fields);
        reply ([this, fields, answer, check] {
            juce::StringPairArray values;
            for (const auto& f : fields)
                values.set (f.name, f.initial);
            for (;;)
            {
                if (forms.empty())
                    return answer (std::nullopt);
                auto given = forms.front();
                forms.pop_front();
                if (! given)
                    return answer (std::nullopt);
                for (const auto& key : given->getAllKeys())
                    if (values.containsKey (key))
                        values.set (key, (*given)[key]);
                const auto refusal = check ? check (values) : std::nullopt;
                if (! refusal)
                    return answer (values);
                shown.push_back ({ refusal->title, refusal->text });
            }
        });
    }
    // Menus are recorded by their item texts and answered from menuChoices (dismissed when empty).
    void showMenu (const juce::PopupMenu& menu, juce::Component*, std::function<void (int)> answer) override
    {
        menus.push_back (menu);
        Shown s { "menu", {} };
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            s.buttons.add (it.getItem().isSeparator ? juce::String ("-") : it.getItem().text);
        shown.push_back (s);
        reply ([this, answer] {
            int id = 0;
            if (! menuChoices.empty())
            {
                id = menuChoices.front();
                menuChoices.pop_front();
            }
            answer (id);
        });
    }
    bool windowsOnScreen() const override { return false; }

    bool nextAnswer()
    {
        bool yes = true;
        if (! answers.empty())
        {
            yes = answers.front();
            answers.pop_front();
        }
        return yes;
    }
    // Answers at once, or keeps the answer for answerHeld() while holdAnswers is set.
    void reply (std::function<void()> give)
    {
        if (holdAnswers)
            held.push_back (std::move (give));
        else
            give();
    }
    void answerHeld()
    {
        holdAnswers = false;
        auto waiting = std::move (held);
        held.clear();
        for (auto& give : waiting)
            give();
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
    std::deque<std::optional<juce::String>> texts; // typed into prompts in turn; Cancel once they run out
    bool cancelEmpty = false;                      // an empty text answers Cancel
    std::function<void()> beforeAnswer;            // runs while a prompt is open
    std::vector<juce::PopupMenu> menus;
    std::deque<std::optional<juce::StringPairArray>> forms;
    std::vector<std::vector<FormField>> formFields;
    std::deque<int> menuChoices;
    bool holdAnswers = false;
    std::vector<std::function<void()>> held;
    std::vector<juce::Component::SafePointer<juce::Component>> windows;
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
