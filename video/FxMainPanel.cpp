/*
 * Wraps the editor panel of the current shape in a holder and adds that to a parent component.
 * SpaceFx::createEditPanel gathers pointers to the live scene's shapes, which the scene goes on
 * owning, and leaves the index checks and the building to the free function.
 */
#include "video/FxMainPanel.h"

#include "video/FxShape.h"
#include "video/SpaceFx.h"

void FxMainPanel::resized()
{
    if (panel != nullptr)
        panel->setBounds (getLocalBounds());
}

std::unique_ptr<FxMainPanel> createEditPanel (const std::vector<FxShape*>& shapes, int current, juce::Component& parent)
{
    if (current == -1)
        return nullptr;
    auto main = std::make_unique<FxMainPanel>();
    if (current >= 0 && current < (int) shapes.size() && shapes[(size_t) current] != nullptr)
        if ((main->panel = shapes[(size_t) current]->createPanel()) != nullptr)
            main->addAndMakeVisible (*main->panel);
    main->setVisible (true);
    parent.addAndMakeVisible (*main);
    return main;
}

std::unique_ptr<FxMainPanel> SpaceFx::createEditPanel (juce::Component& parent)
{
    auto live = liveScene;
    if (live == nullptr || live->currentIndex == -1)
        return nullptr;
    std::vector<FxShape*> shapes;
    shapes.reserve (live->shapes.size());
    for (auto& s : live->shapes)
        shapes.push_back (s.get());
    // The leading :: is needed: without it the name would find this member function.
    return ::createEditPanel (shapes, live->currentIndex, parent);
}
