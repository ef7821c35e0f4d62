#include "gui/PluginWindows.h"

#include <algorithm>
#include <vector>

namespace plugin_windows
{
namespace
{
struct Entry
{
    juce::Component::SafePointer<juce::Component> window;
    std::function<void()> close;
};

// The windows of one editor, or of none.
struct Windows
{
    std::vector<Entry> open;
    uint64_t generation = 1;

    void dropEnded()
    {
        open.erase (std::remove_if (open.begin(), open.end(), [] (const Entry& e) { return e.window == nullptr; }), open.end());
    }

    bool holds (const juce::Component* window)
    {
        dropEnded();
        return std::any_of (open.begin(), open.end(), [window] (const Entry& e) { return e.window == window; });
    }

    void closeAll()
    {
        ++generation;
        // A window's close may open another (an answer, a message): those go too. A bound keeps a
        // window that opens one whenever it closes from holding the editor's end.
        dropEnded();
        for (size_t round = 0, bound = open.size() + 64; round < bound; ++round)
        {
            dropEnded();
            if (open.empty())
                break;
            auto entry = std::move (open.back());
            open.pop_back();
            if (entry.window == nullptr)
                continue;
            if (entry.close)
                entry.close();
            else
                delete entry.window.getComponent();
        }
        ++generation;
    }
};
} // namespace

struct OwnerState
{
    juce::Component* editor = nullptr;
    bool takesWindows = false;
    Windows windows;
};

namespace
{
// Message thread only. Owners in the order they came.
std::vector<std::shared_ptr<OwnerState>> owners;
Windows ofNoEditor;

bool holdsComponent (const OwnerState& owner, const juce::Component* c)
{
    // The editor, a part of it, or the component around it (the host client's window holding it).
    return c == owner.editor || owner.editor->isParentOf (c) || c->isParentOf (owner.editor);
}

// The editor a window opened over that component belongs to; null for none.
std::shared_ptr<OwnerState> ownerFor (juce::Component* openedOver)
{
    if (openedOver == nullptr)
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            openedOver = modal;
    if (openedOver != nullptr)
    {
        for (auto& owner : owners)
            if (holdsComponent (*owner, openedOver))
                return owner;
        auto* window = openedOver->getTopLevelComponent();
        for (auto& owner : owners)
            if (owner->windows.holds (window))
                return owner;
    }
    for (auto& owner : owners)
        if (owner->takesWindows)
            return owner;
    return nullptr;
}

Windows& windowsOf (const std::shared_ptr<OwnerState>& owner)
{
    return owner != nullptr ? owner->windows : ofNoEditor;
}
} // namespace

Owner::Owner (juce::Component& editor, bool takesWindows) : state (std::make_shared<OwnerState>())
{
    state->editor = &editor;
    state->takesWindows = takesWindows;
    owners.push_back (state);
}

Owner::~Owner()
{
    closeAll();
    owners.erase (std::remove (owners.begin(), owners.end(), state), owners.end());
    // Answers still on their way find the editor gone.
    ++state->windows.generation;
}

void Owner::closeAll()
{
    // A pop-up menu is dismissed as any click elsewhere dismisses it (JUCE's clients dismiss every
    // menu at an editor's close anyway).
    juce::PopupMenu::dismissAllActiveMenus();
    state->windows.closeAll();
}

int Owner::openCount() const
{
    state->windows.dropEnded();
    return (int) state->windows.open.size();
}

void add (juce::Component& window, std::function<void()> close, juce::Component* openedOver)
{
    auto& windows = windowsOf (ownerFor (openedOver));
    windows.dropEnded();
    windows.open.push_back ({ &window, std::move (close) });
}

bool Answerable::stillOpen() const
{
    if (! owned)
        return generation == ofNoEditor.generation;
    const auto state = owner.lock();
    return state != nullptr && generation == state->windows.generation;
}

Answerable answerable (juce::Component* openedOver)
{
    Answerable a;
    const auto owner = ownerFor (openedOver);
    a.owner = owner;
    a.owned = owner != nullptr;
    a.generation = windowsOf (owner).generation;
    return a;
}

void showModal (juce::AlertWindow& box, std::function<void (int)> answer, juce::Component* openedOver)
{
    add (box, {}, openedOver);
    box.enterModalState (true, juce::ModalCallbackFunction::create ([open = answerable (&box), answer = std::move (answer)] (int result) {
                             if (open.stillOpen() && answer)
                                 answer (result);
                         }),
                         true);
}

void showBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
              const juce::StringArray& buttons, juce::Component* parent, std::function<void (int)> answer)
{
    auto& lf = parent != nullptr ? parent->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    const int count = juce::jlimit (1, 3, buttons.size());
    auto* box = lf.createAlertWindow (title, text, buttons[0].isNotEmpty() ? buttons[0] : juce::String ("OK"), buttons[1],
                                      buttons[2], icon, count, parent);
    if (box != nullptr)
        showModal (*box, std::move (answer), parent);
}

void closeAllOf (juce::Component& editor)
{
    for (auto& owner : owners)
        if (owner->editor == &editor)
        {
            const auto held = owner; // its windows' closes may end owners
            juce::PopupMenu::dismissAllActiveMenus();
            held->windows.closeAll();
            return;
        }
}

bool ofAnotherEditor (const juce::Component* window, const juce::Component& editor)
{
    for (auto& owner : owners)
        if (owner->editor != &editor && owner->windows.holds (window))
            return true;
    return false;
}

void closeAll()
{
    juce::PopupMenu::dismissAllActiveMenus();
    // An ending window may open another of any editor: the rounds go on until none is left.
    for (int round = 0; round < 8; ++round)
    {
        const auto all = owners;
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            (*it)->windows.closeAll();
        ofNoEditor.closeAll();
        if (openCount() == 0)
            break;
    }
}

int openCount()
{
    size_t count = 0;
    for (auto& owner : owners)
    {
        owner->windows.dropEnded();
        count += owner->windows.open.size();
    }
    ofNoEditor.dropEnded();
    return (int) (count + ofNoEditor.open.size());
}
} // namespace plugin_windows
