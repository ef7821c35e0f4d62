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

// Message thread only.
std::vector<Entry> open;
uint64_t generation = 1;

void dropEnded()
{
    open.erase (std::remove_if (open.begin(), open.end(), [] (const Entry& e) { return e.window == nullptr; }), open.end());
}
} // namespace

void add (juce::Component& window, std::function<void()> close)
{
    dropEnded();
    open.push_back ({ &window, std::move (close) });
}

bool Answerable::stillOpen() const
{
    return generation == plugin_windows::generation;
}

Answerable answerable()
{
    Answerable a;
    a.generation = generation;
    return a;
}

void showModal (juce::AlertWindow& box, std::function<void (int)> answer)
{
    add (box);
    box.enterModalState (true, juce::ModalCallbackFunction::create ([open = answerable(), answer = std::move (answer)] (int result) {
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
        showModal (*box, std::move (answer));
}

void closeAll()
{
    ++generation;
    juce::PopupMenu::dismissAllActiveMenus();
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

int openCount()
{
    dropEnded();
    return (int) open.size();
}
} // namespace plugin_windows
