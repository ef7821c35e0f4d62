// The commands of the stage plot's button column and floating toolbar.
#include "editor/DevicePanel.h"

#include "editor/BeamWindow.h"
#include "editor/NewFixtureChooser.h"
#include "gui/EditorDialogs.h"
#include "lighting/DmxUniverse.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kSelectFirst = "Select some fixtures first!";

// The ranges are inclusive at both ends and built afresh from the universe's fixtures on every
// call, so a search for free space sees the patch as it stands at that moment.
std::vector<stage_layout::ChannelRange> takenChannels (const DmxUniverse& u)
{
    std::vector<stage_layout::ChannelRange> taken;
    for (const auto& f : u.fixtures)
        taken.push_back ({ f.firstCh, f.lastCh });
    return taken;
}

// The details form's values as a request for the profile.
DevicePanel::NewFixtureRequest requestOf (const juce::String& profilePath, const juce::StringPairArray& values)
{
    // The keys must match those of the form in askNewFixtureDetails. A missing or non-numeric
    // value reads as 0, which for universe, channel or count fails the range tests in
    // newFixtureRefusal rather than being corrected here.
    DevicePanel::NewFixtureRequest r;
    r.profilePath = profilePath;
    r.iconName = values["Name"];
    r.universe = values["univ"].getIntValue();
    r.channel = values["ch"].getIntValue();
    r.count = values["Number"].getIntValue();
    r.layout = values["layout"].getIntValue();
    return r;
}
} // namespace

// Dispatches by button address, and the order of the branches decides what an empty selection
// does. Layout and delete are reached whatever is selected, colour and align answer with a
// message, and the branches after the second empty test do nothing. The commands down there may
// therefore count on at least one selected icon, as nextLabelMode does when it reads the front
// one.
void DevicePanel::buttonClicked (juce::Button* b)
{
    // Commands work on a copy of the selection: they may change the list.
    const auto selection = selectedIcons;
    if (b == &liveViewButton)
    {
        liveView = liveViewButton.getToggleState();
        updateOverlay();
    }
    else if (b == &projectorButton)
    {
        // The window's state is read before the hook runs: a click while it is open asks for
        // closing whatever the toggle shows, and otherwise the toggle decides.
        const bool open = projectorIsOpen && projectorIsOpen();
        if (showProjector)
            showProjector (*this, projectorButton.getToggleState() && ! open);
        // The toggle is set from what the hook reports afterwards, so a projector window that did
        // not open leaves the button off. Without a hook it also falls back to off.
        projectorButton.setToggleState (projectorIsOpen && projectorIsOpen(), juce::dontSendNotification);
    }
    else if (b == &editButton)
        setEditMode (editButton.getToggleState());
    else if (b == &newFixtureButton)
        startNewFixture();
    else if (b == &layoutButton)
        chooseLayout();
    else if (b == &deleteButton)
        deleteSelected();
    else if (b == &colourButton || b == &alignButton)
    {
        if (selection.empty())
            EditorDialogs::current().showMessage ({}, kSelectFirst, this);
        else if (b == &colourButton)
            chooseColour();
        else
            chooseAlignment();
    }
    else if (selection.empty())
        return;
    else if (b == &renameButton)
        renameSelected();
    else if (b == &smallerButton || b == &biggerButton)
        resizeSelected (b == &biggerButton);
    else if (b == &labelButton)
        nextLabelMode();
    else if (b == &beamsButton)
        toggleEditBeamMode();
}

// Turning the mode on measures the selection before placing the toolbar beside it. Turning it off
// ends beam editing and hides the toolbar.
void DevicePanel::setEditMode (bool on)
{
    editMode = on;
    // Other code may call this without a click, so the button is brought into step, and sending no
    // notification keeps this from coming back through buttonClicked.
    editButton.setToggleState (on, juce::dontSendNotification);
    newFixtureButton.setVisible (on);
    updateOverlay();
    if (on)
    {
        recomputeSelectionBounds();
        placeToolbar();
        return;
    }
    beamWindow.reset();
    // Only the plot's list is emptied here; the heads keep their own selected state, from which
    // takeSelectionFromHeads can fill the list again.
    selectedIcons.clear();
    toolbar.setVisible (false);
}

//==============================================================================
void DevicePanel::startNewFixture()
{
    auto chooser = std::make_unique<NewFixtureChooser>();
    // The chooser can outlive the plot, so its callback holds a pointer that turns null when the
    // plot is destroyed.
    juce::Component::SafePointer<DevicePanel> plot (this);
    chooser->onChosen = [plot] (const juce::String& path) {
        if (plot != nullptr)
            plot->askNewFixtureDetails (path);
    };
    // The raw pointer has to be taken before the move, because the unique_ptr is empty once
    // showWindow has received it. The window it returns is then handed to the chooser.
    auto* content = chooser.get();
    content->window = EditorDialogs::current().showWindow ("Creating new fixture", std::move (chooser), this);
}

// Second step of the new-fixture command: proposes a start address, then opens a form whose check
// and result both go through requestOf, so what was checked is read the same way as what is
// patched.
void DevicePanel::askNewFixtureDetails (const juce::String& profilePath)
{
    auto* u = stage_plot::universe();
    if (u == nullptr || profilePath.isEmpty())
        return;
    const auto fileName = profilePath.fromLastOccurrenceOf ("/", false, false);
    // Cuts a dot and a three-letter extension, so "wash.abc" becomes "wash". The result serves as
    // the form's title and as the proposed icon name.
    const auto fixtureName = fileName.dropLastCharacters (4);
    // The start proposed: the first selected channel when one fixture of the profile fits there,
    // else the first free place that takes one.
    int start = GetNumSelCh() > 0 ? selCh.front() + 1 : 1;
    // Only the returned channel count is used here: it is the number of channels one fixture of
    // this profile takes.
    const int n = u->parseFixtureFile (fixtureName.toStdString(), profilePath.toStdString(), 1, false, false, true);
    const auto taken = takenChannels (*u);
    // The proposed start must be free and must also keep the fixture inside one universe: 8
    // channels from 510 would reach 517, past 512, so another start is sought. If there is none,
    // or the profile gave no channel count, the proposal stays as it was and the form's check
    // decides.
    if (n > 0 && ! (stage_layout::isFreeBlock (taken, start, n, u->numUniverses()) && stage_layout::eachInOneUniverse (start, n, 1)))
        start = stage_layout::firstFreeStart (taken, n, 1, u->numUniverses()).value_or (start);
    // Channels count from 1 across all universes, so one is subtracted before dividing. Start 512
    // shows as universe 1, channel 512, and start 513 as universe 2, channel 1.
    const std::vector<EditorDialogs::FormField> fields {
        { "univ", "Start universe (1-" + juce::String (u->numUniverses()) + ")", juce::String ((start - 1) / 512 + 1), {} },
        { "ch", "Start channel (1-512)", juce::String ((start - 1) % 512 + 1), {} },
        { "Name", "Icon name", fixtureName, {} },
        { "Number", "Number of fixtures to create", "1", {} },
        { "layout", "Screen layout", "0", { "Horizontal", "Vertical", "Grid", "Circle" } },
    };
    juce::Component::SafePointer<DevicePanel> plot (this);
    // A block that cannot go where asked keeps the form open with what was typed.
    auto check = [plot, profilePath] (const juce::StringPairArray& values) -> std::optional<EditorDialogs::FormRefusal> {
        // No refusal is reported once the plot is gone, as there is nothing left to check against;
        // the result callback below then patches nothing.
        if (plot == nullptr)
            return std::nullopt;
        return plot->newFixtureRefusal (requestOf (profilePath, values));
    };
    EditorDialogs::current().askForm (
        fixtureName, fields, this,
        [plot, profilePath] (std::optional<juce::StringPairArray> values) {
            if (plot != nullptr && values)
                plot->patchNewFixtures (requestOf (profilePath, *values));
        },
        check);
}

// Tests in a fixed order: a missing profile, fixtures crossing a universe's end, values out of
// range, then fixtures already patched. The first that applies supplies the text. The patch is not
// changed, so both the form's check and patchNewFixtures can call it.
std::optional<EditorDialogs::FormRefusal> DevicePanel::newFixtureRefusal (const NewFixtureRequest& r)
{
    auto* u = stage_plot::universe();
    std::string shownName;
    if (u == nullptr || ! DmxUniverse::resolveProfileFile (r.profilePath.toStdString(), shownName).existsAsFile())
        return std::nullopt; // nothing to place: the patching says why
    const int n = u->parseFixtureFile (r.iconName.toStdString(), r.profilePath.toStdString(), 1, false, false, true);
    const int universes = u->numUniverses();
    // The address as one number counted from 1 over all universes, the same counting as firstCh
    // and lastCh: universe 2, channel 1 gives 513.
    const int first = (r.universe - 1) * 512 + r.channel;
    // Looks up the first free start only when a refusal is really worded, and asks for room for
    // all the fixtures together, not just for one.
    const auto refusal = [&] (const juce::String& why) {
        const auto freeStart = stage_layout::firstFreeStart (takenChannels (*u), n, r.count, u->numUniverses());
        return EditorDialogs::FormRefusal {
            "Insufficient free channels!",
            "You need " + juce::String (n * r.count) + " channels starting at U" + juce::String (r.universe) + ":" + juce::String (r.channel)
                + ". " + why + "\n\n"
                + (freeStart ? "The first free channel with room for them is " + stage_layout::channelText (*freeStart) + "."
                             : "No " + juce::String (n * r.count) + " free channels in a row are left.")
        };
    };
    // A fixture's channels go out on one universe: none may run past a universe's end (the last
    // universe's end too), and the first start where the block fits is named.
    const bool placed = r.universe >= 1 && r.universe <= universes && r.channel >= 1 && r.channel <= 512 && r.count >= 1 && n >= 1
                        && (long long) n * r.count <= (long long) universes * 512;
    // The crossing test runs only on values already in range. The size was compared as long long,
    // so a huge typed count cannot overflow there, and the int sums below stay within the
    // universes' channels. Values that fail go on to the range refusal further down.
    if (placed && ! stage_layout::eachInOneUniverse (first, n, r.count))
    {
        // Steps fixture by fixture to the first one that crosses. With 10 channels each from 500,
        // the first takes 500 to 509 and the second would take 510 to 519, so k stops at 1 and the
        // message names channel 510 and universe 1. The loop ends because the test above has just
        // found such a fixture.
        int k = 0;
        while (stage_layout::eachInOneUniverse (first + k * n, n, 1))
            ++k;
        return refusal ("A fixture's channels must lie in one universe, and " + juce::String (n) + " channels from "
                        + stage_layout::channelText (first + k * n) + " run past the end of universe "
                        + juce::String ((first + k * n - 1) / 512 + 1) + ".");
    }
    // An empty text means that the values are acceptable. This refusal carries no title and no
    // free start, unlike those made by the lambda.
    if (const auto outside = stage_layout::newFixtureRefusal (r.universe, r.channel, r.count, n, universes); outside.isNotEmpty())
        return EditorDialogs::FormRefusal { {}, outside };

    // One past the last channel wanted: 4 fixtures of 8 channels from 1 give 33, so 33 itself may
    // already be in use.
    const int end = first + n * r.count;
    for (const auto& f : u->fixtures)
    {
        const bool meets = (f.firstCh >= first && f.firstCh < end) || (f.lastCh >= first && f.lastCh < end);
        if (meets)
            return refusal ("A fixture exists at " + stage_layout::channelText (f.firstCh));
    }
    return std::nullopt;
}

void DevicePanel::patchNewFixtures (const NewFixtureRequest& r)
{
    auto* u = stage_plot::universe();
    if (u == nullptr)
        return;
    const auto path = r.profilePath.toStdString();
    const auto name = r.iconName.toStdString();
    std::string shownName;
    // This has to come before the refusal test, because newFixtureRefusal returns nothing for a
    // missing profile and the patching would otherwise go on.
    if (! DmxUniverse::resolveProfileFile (path, shownName).existsAsFile())
    {
        u->parseFixtureFile (name, path, 1, false, false, true);   // tells the user the profile is missing
        return;
    }
    const int n = u->parseFixtureFile (name, path, 1, false, false, true);
    // Checked again although the form has done so, since this method is public and can be called
    // without the form. Returning here leaves the patch and the icons untouched.
    if (const auto refusal = newFixtureRefusal (r))
    {
        EditorDialogs::current().showMessage (refusal->title, refusal->text, this);
        return;
    }

    const int first = (r.universe - 1) * 512 + r.channel;
    const int end = first + n * r.count;
    int s = first;
    // Counts from 1 because the number is appended to the name: "Wash" gives "Wash1", "Wash2" and
    // so on, and a single fixture is also called "Wash1".
    for (int i = 1; i <= r.count; ++i)
    {
        const int k = u->parseFixtureFile (name, path, s, true, false, false);
        // Stops at the first fixture that cannot be patched. Those patched before it stay, and the
        // steps below still show and select them.
        if (k <= 0)
            break;
        u->renameFixture (s, name + std::to_string (i), false);
        s += k;
    }
    layoutChanged = true;
    // The new fixtures have no icons until this rebuild, so it must come before the loop that
    // selects icons by channel.
    doRefresh();

    // Clears the earlier selection, so that the layout below moves only the new fixtures' icons.
    deselectAll();
    for (auto& icon : icons)
        if (icon->firstChannel >= first && icon->firstChannel < end)
            icon->select (true, selectedIcons);
    recomputeSelectionBounds();
    // The layout number is clamped to the four styles before the cast. A single icon stays where
    // it is, and the grid style opens its own form first.
    layoutSelectedIcons ((LayoutStyle) juce::jlimit (0, 3, r.layout));
}

//==============================================================================
void DevicePanel::renameSelected()
{
    // The present name is offered for editing only when one icon is selected; several icons start
    // from an empty prompt.
    const auto initial = selectedIcons.size() == 1 ? selectedIcons.front()->name : juce::String();
    // The selection by channel: the plot may rebuild its icons while the prompt is open (a resize
    // of the window does), and the name still goes to the fixtures the user selected.
    std::vector<int> selection;
    for (auto* icon : selectedIcons)
        selection.push_back (icon->firstChannel);
    juce::Component::SafePointer<DevicePanel> plot (this);
    EditorDialogs::current().askText ("Modify the fixture name:", initial, this, [plot, selection] (std::optional<juce::String> text) {
        auto* u = stage_plot::universe();
        if (plot == nullptr || ! text || u == nullptr || selection.empty())
            return;
        for (size_t i = 0; i < selection.size(); ++i)
        {
            // A fixture deleted meanwhile leaves its channels unnamed.
            const int channel = selection[i];
            if (std::none_of (u->fixtures.begin(), u->fixtures.end(),
                              [channel] (const DmxFixtureMapping& f) { return f.firstCh <= channel && channel <= f.lastCh; }))
                continue;
            auto name = *text;
            // The number follows the place in the selection, not the count of fixtures renamed. If
            // the second of three was deleted meanwhile, "Spot" gives "Spot1" and "Spot3".
            if (selection.size() > 1)
                name << (int) (i + 1);
            u->renameFixture (channel, name.toStdString(), true);
        }
        plot->layoutChanged = true;
        plot->doRefresh();
    });
}

void DevicePanel::resizeSelected (bool bigger)
{
    // Each start value is the opposite limit, so the first icon's scale replaces it. All selected
    // icons end up at one common scale: with 1.0 and 2.0 selected, bigger gives both 2.2 and
    // smaller gives both 0.9. The result is held between 0.2 and 3.0.
    float smallest = 3.0f, largest = 0.2f;
    for (auto* icon : selectedIcons)
    {
        smallest = std::min (smallest, icon->scale);
        largest = std::max (largest, icon->scale);
    }
    const float s = juce::jlimit (0.2f, 3.0f, bigger ? 1.1f * largest : 0.9f * smallest);
    for (auto* icon : selectedIcons)
        icon->setScale (s);
    layoutChanged = true;
    updateOverlay();
}

void DevicePanel::nextLabelMode()
{
    // The first selected icon decides for all, so mixed modes become equal after one click. The
    // mode runs 0, 1, 2, 3 and back to 0. The selection must not be empty here.
    const int m = selectedIcons.front()->labelMode;
    const int next = m < 3 ? m + 1 : 0;
    for (auto* icon : selectedIcons)
        icon->setLabelMode (next);
    layoutChanged = true;
    updateOverlay();
}

void DevicePanel::chooseColour()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Set icon colour");
    menu.addSeparator();
    int id = 2;
    for (const char* name : { "Red", "Green", "Blue", "Yellow", "Purple", "Cyan" })
        menu.addItem (id++, name);
    const auto selection = selectedIcons;
    juce::Component::SafePointer<DevicePanel> plot (this);
    // The copied selection holds plain pointers to icons that a rebuild destroys. Comparing this
    // count when the menu answers drops the choice instead of touching icons that are gone.
    const int built = refreshes;
    EditorDialogs::current().showMenu (menu, this, [plot, selection, built] (int chosen) {
        auto* u = stage_plot::universe();
        if (plot == nullptr || plot->refreshes != built || u == nullptr || chosen < 2 || chosen > 7)
            return;
        for (auto* icon : selection)
        {
            const int c = icon->firstChannel;
            // The colour is stored on the fixture whose channels include the icon's, not on the
            // icon, so the icons show it only after the rebuild below. Item 2, Red, is stored as 0
            // and item 7, Cyan, as 5.
            const auto f = std::find_if (u->fixtures.begin(), u->fixtures.end(),
                                         [c] (const DmxFixtureMapping& m) { return m.firstCh <= c && c <= m.lastCh; });
            if (f != u->fixtures.end())
                f->colour = chosen - 2;
        }
        plot->layoutChanged = true;
        plot->doRefresh();
    });
}

void DevicePanel::chooseLayout()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Layout");
    menu.addSeparator();
    int id = 2;
    for (const char* name : { "Horizontal", "Vertical", "Grid", "Circle" })
        menu.addItem (id++, name);
    // No rebuild count is needed here: layoutSelectedIcons reads the selection when the choice
    // arrives, not when the menu opened. The items must keep the order of LayoutStyle, as the id
    // minus 2 is cast to it.
    juce::Component::SafePointer<DevicePanel> plot (this);
    EditorDialogs::current().showMenu (menu, this, [plot] (int chosen) {
        if (plot != nullptr && chosen >= 2 && chosen <= 5)
            plot->layoutSelectedIcons ((LayoutStyle) (chosen - 2));
    });
}

void DevicePanel::chooseAlignment()
{
    using stage_layout::Align;
    juce::PopupMenu menu;
    menu.addSectionHeader ("Vertical align");
    menu.addItem (2, "Top");
    menu.addItem (3, "Centre");
    menu.addItem (4, "Bottom");
    menu.addSeparator();
    menu.addSectionHeader ("Horizontal align");
    menu.addItem (5, "Left");
    menu.addItem (6, "Centre");
    menu.addItem (7, "Right");
    menu.addSeparator();
    menu.addSectionHeader ("Space evenly");
    menu.addItem (8, "Horizontal");
    menu.addItem (9, "Vertical");
    menu.addSeparator();
    const auto selection = selectedIcons;
    juce::Component::SafePointer<DevicePanel> plot (this);
    const int built = refreshes;
    EditorDialogs::current().showMenu (menu, this, [plot, selection, built] (int chosen) {
        // Indexed by the menu id minus 2, so its order must follow the items above: id 3 is the
        // vertical centre (middle), id 6 the horizontal one (centre). A new item needs its entry
        // here and a wider range test below.
        static const Align byId[] = { Align::top,  Align::middle, Align::bottom,          Align::left,
                                      Align::centre, Align::right, Align::spaceHorizontal, Align::spaceVertical };
        if (plot == nullptr || plot->refreshes != built || chosen < 2 || chosen > 9)
            return;
        // The boxes and the move use the same list, so that each position goes back to the icon
        // its box came from. The bounds and then the toolbar follow, since both depend on the new
        // places.
        plot->moveIcons (selection, stage_layout::align (plot->selectedBoxes (selection), byId[chosen - 2]));
        plot->recomputeSelectionBounds();
        plot->placeToolbar();
        plot->layoutChanged = true;
        plot->updateOverlay();
    });
}

void DevicePanel::deleteSelected()
{
    // Channels are kept instead of icon pointers, so the answer still applies if the icons were
    // rebuilt while the question was open.
    std::vector<int> channels;
    for (auto* icon : selectedIcons)
        channels.push_back (icon->firstChannel);
    juce::Component::SafePointer<DevicePanel> plot (this);
    EditorDialogs::current().askYesNo ({}, "This will delete ALL the selected fixtures.\n\nDo you want to continue?", this,
                                       [plot, channels] (bool yes) {
                                           auto* u = stage_plot::universe();
                                           if (plot == nullptr || ! yes || u == nullptr)
                                               return;
                                           for (int c : channels)
                                               u->unpatchFixturesAt (c);
                                           // The old icons point at heads of fixtures just
                                           // removed, so they are rebuilt before the bounds and
                                           // the toolbar are worked out from the selection.
                                           plot->doRefresh();
                                           plot->layoutChanged = true;
                                           plot->recomputeSelectionBounds();
                                           plot->placeToolbar();
                                       });
}

//==============================================================================
void DevicePanel::layoutSelectedIcons (LayoutStyle style)
{
    // Fewer than two icons have nothing to be arranged against and stay put. The grid style
    // returns at once and moves the icons later, when its form is answered; the others move them
    // here.
    const auto list = selectedIcons;
    if (list.size() < 2)
        return;
    if (style == gridLayout)
    {
        askGridLayout (list);
        return;
    }
    const auto boxes = selectedBoxes (list);
    moveIcons (list, style == horizontalLayout ? stage_layout::row (boxes)
                   : style == verticalLayout   ? stage_layout::column (boxes)
                                               : stage_layout::circle (boxes));
    layoutChanged = true;
    updateOverlay();
    recomputeSelectionBounds();
}

void DevicePanel::askGridLayout (std::vector<DeviceIcon*> list)
{
    const int n = (int) list.size();
    // The proposed row size makes the grid about square: 9 icons give 3, and 10 give 4, as the
    // root 3.16 is rounded up.
    const std::vector<EditorDialogs::FormField> fields {
        { "rowsize", "Row size", juce::String ((int) std::ceil (std::sqrt ((double) n))), {} },
        { "corner", "Start corner", "0", { "Top left", "Top right", "Bottom left", "Bottom right" } },
        { "layout", "Direction", "0", { "Horizontal", "Horizontal zig-zag", "Vertical", "Vertical zig-zag" } },
    };
    juce::Component::SafePointer<DevicePanel> plot (this);
    const int built = refreshes;
    EditorDialogs::current().askForm ("Grid layout", fields, this, [plot, list, n, built] (std::optional<juce::StringPairArray> values) {
        if (plot == nullptr || plot->refreshes != built)
            return;
        if (values)
        {
            const int rowSize = (*values)["rowsize"].getIntValue();
            // The row size is typed freely, so it is tested against the number of icons taken when
            // the form opened. An invalid one leaves all icons in place.
            if (! stage_layout::validRowSize (rowSize, n))
            {
                EditorDialogs::current().showMessage ({}, "Invalid row size", plot);
                return;
            }
            // Corner and direction arrive as the index of the chosen entry, so the form's choices
            // must keep the order of the two enums. The clamp keeps the cast within their four
            // values.
            const auto corner = (stage_layout::GridCorner) juce::jlimit (0, 3, (*values)["corner"].getIntValue());
            const auto direction = (stage_layout::GridDirection) juce::jlimit (0, 3, (*values)["layout"].getIntValue());
            plot->moveIcons (list, stage_layout::grid (plot->selectedBoxes (list), rowSize, corner, direction));
        }
        plot->layoutChanged = true;
        plot->updateOverlay();
        plot->recomputeSelectionBounds();
    });
}
