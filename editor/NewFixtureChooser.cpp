/*
 * Lets the user pick a fixture profile from a popup of the library folder and passes its path to a
 * callback. Each click rebuilds the menu together with the map from item id to path, and
 * profileChosen looks the answer up there. Closing is posted to the message loop, so the button
 * and the chooser outlive the call that asks for it.
 */
#include "editor/NewFixtureChooser.h"

#include "framework/files/PublicDir.h"
#include "gui/EditorDialogs.h"
#include "gui/PopupLF.h"

FixButton::FixButton (NewFixtureChooser& owner) : juce::TextButton ("Choose a fixture to patch..."), chooser (owner)
{
    addListener (this);
}

FixButton::~FixButton()
{
    removeListener (this);
}

void FixButton::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    paths.clear();
    subMenus.clear();
    int nextId = kFirstItemId;
    buildDmxDeviceMenu (&menu, getPublicDir() + "/DmxLibrary/", paths, subMenus, nextId);
    // The whole menu in the popup look: JUCE gives a sub-menu the look of the menu it opens from.
    menuLook = setPopupLF (&menu, 12.0f);
    juce::Component::SafePointer<FixButton> self (this);
    EditorDialogs::current().showMenu (menu, this, [self] (int id) {
        if (self != nullptr)
            self->profileChosen (id);
    });
}

void FixButton::profileChosen (int id)
{
    // A dismissed menu answers 0, which is below the first item id, so nothing changes.
    const auto found = paths.find (id);
    if (id < kFirstItemId || found == paths.end())
        return;
    profilePath = found->second;
    const auto fileName = profilePath.fromLastOccurrenceOf ("/", false, false);
    setButtonText ("Fixture chosen : " + (fileName.length() > 4 ? fileName.dropLastCharacters (4) : juce::String()));
    // The path and the callback are copied before close(), so the call below reads neither the
    // button nor the chooser.
    const auto path = profilePath;
    auto chosen = chooser.onChosen;
    chooser.close();
    if (chosen)
        chosen (path);
}

//==============================================================================
NewFixtureChooser::NewFixtureChooser()
{
    addAndMakeVisible (fixButton);
    addAndMakeVisible (cancelButton);
    cancelButton.onClick = [this] { close(); };
    setWantsKeyboardFocus (true);
    setSize (320, 110);
}

NewFixtureChooser::~NewFixtureChooser() = default;

void NewFixtureChooser::resized()
{
    fixButton.setBounds (10, 10, 300, 40);
    cancelButton.setBounds (getWidth() - 90, getHeight() - 34, 80, 24);
}

bool NewFixtureChooser::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    close();
    return true;
}

void NewFixtureChooser::close()
{
    // The safe pointer turns null once the window is deleted, so a second close posted meanwhile
    // deletes nothing.
    auto w = window;
    juce::MessageManager::callAsync ([w] {
        if (auto* c = w.getComponent())
            delete c;
    });
}
