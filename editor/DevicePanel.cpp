/*
 * Runs the stage plot: it builds an icon for each fixture head, lets the mouse select, move,
 * rotate and spread the icons, and saves the layout. The heads own the selection and the places;
 * icons and selectedIcons are views of them that doRefresh rebuilds. Drawing goes through images:
 * updateOverlay renders the static icons, redrawCache puts background, overlay, live beams and
 * frame into the cache, and paint shows that. Edits only set layoutChanged, and the timer saves
 * them later, picks up selections made elsewhere and carries out refreshes that had to wait. The
 * icons hold plain pointers to the heads, so they must be dropped before the heads go away.
 */
#include "editor/DevicePanel.h"

#include "editor/BeamWindow.h"
#include "editor/EditorGlobals.h"
#include "editor/IcButton.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"
#include "gui/LumorLookAndFeel.h"
#include "lighting/DmxUniverse.h"
#include "services/PluginEngine.h"
#include "video/SpaceFx.h"

#include <algorithm>
#include <cmath>
#include <optional>


// These hooks may stay empty. The constructor and doRefresh test makeFxDisplay and projectorIsOpen
// before calling them.
std::function<std::unique_ptr<juce::Component> (DevicePanel&)> DevicePanel::makeFxDisplay;
std::function<bool()> DevicePanel::projectorIsOpen;
std::function<void (DevicePanel&, bool)> DevicePanel::showProjector;

namespace
{
const juce::Colour lightYellow = juce::Colours::lightyellow;

// The cached picture of every stage plot is redrawn at most this often, unless one asks for it.
constexpr double kRedrawIntervalMs = 100.0;
// Shared by all plots, so a redraw of one also delays another, unless that one's cacheStale is
// set.
double lastCacheRedrawMs = 0.0;

void setColumnImages (juce::ImageButton& b, const juce::Image& image)
{
    // The leading false keeps the button's own size, and the image is scaled to fit it. At rest
    // the picture is faint, with a white tint of about 30 percent; pressed, it is stronger and
    // light yellow.
    b.setImages (false, true, true, image, 0.3f, juce::Colours::white.withAlpha ((juce::uint8) 0x4C), image, 0.3f,
                 juce::Colours::white.withAlpha ((juce::uint8) 0x4C), image, 0.5f, lightYellow);
}

// A shape of the effects engine is edited only while the Effects tab shows.
SpaceFx* effectsEngine()
{
    return spaceFxInstance();
}
} // namespace

namespace stage_plot
{
DmxUniverse* universe()
{
    return theDU;
}
} // namespace stage_plot

//==============================================================================
void FloatingToolbar::addButton (juce::ImageButton& button, const juce::Image& image)
{
    button.setImages (false, true, true, image, 0.5f, lightYellow, image, 0.5f, lightYellow, image, 0.5f, lightYellow);
    addAndMakeVisible (button);
    buttons.push_back (&button);
    resized();
}

void FloatingToolbar::placeAt (int x, int y)
{
    // Six pixels of margin plus 28 for each button: nine buttons make 258. resized uses the same
    // sum, so a bar placed here is not resized again.
    setBounds (x, y, 6 + 28 * (int) buttons.size(), 32);
}

void FloatingToolbar::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::darkgrey.withAlpha ((juce::uint8) 0xB2));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
}

void FloatingToolbar::resized()
{
    for (size_t k = 0; k < buttons.size(); ++k)
        buttons[k]->setBounds (6 + 28 * (int) k, 6, kButtonSize, kButtonSize);
    const int w = 6 + 28 * (int) buttons.size();
    // setSize calls resized again. The test ends that after one round, because the size then
    // matches.
    if (getWidth() != w || getHeight() != 32)
        setSize (w, 32);
}

//==============================================================================
DevicePanel::DevicePanel (juce::Component* rack, juce::Component* scroller)
    : faderRack (rack), faderScroller (scroller)
{
    if (makeFxDisplay)
        fxDisplay = makeFxDisplay (*this);
    // A plain component stands in when there is no hook or it returns null, so the other methods
    // can use fxDisplay without a test.
    if (fxDisplay == nullptr)
        fxDisplay = std::make_unique<juce::Component>();
    // The display covers the whole plot; without this it would take the clicks meant for the
    // icons.
    fxDisplay->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*fxDisplay);

    liveViewButton.setClickingTogglesState (true);
    projectorButton.setClickingTogglesState (true);
    editButton.setClickingTogglesState (true);
    setColumnImages (liveViewButton, editorImage ("eye_png"));
    setColumnImages (projectorButton, editorImage ("monitor_png"));
    setColumnImages (editButton, editorImage ("edit_png"));
    setColumnImages (newFixtureButton, editorImage ("new_png"));
    for (auto* b : { &liveViewButton, &projectorButton, &editButton, &newFixtureButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }
    newFixtureButton.setVisible (false);

    const std::pair<juce::ImageButton*, const char*> toolbarButtons[] = {
        { &renameButton, "keyboard_png" }, { &smallerButton, "smaller_png" }, { &biggerButton, "bigger_png" },
        { &labelButton, "text_png" },      { &beamsButton, "beams_png" },     { &colourButton, "bucket_png" },
        { &layoutButton, "layout_png" },   { &alignButton, "crop_png" },      { &deleteButton, "bin_png" }
    };
    for (auto [button, image] : toolbarButtons)
    {
        button->addListener (this);
        toolbar.addButton (*button, editorImage (image));
    }
    addChildComponent (toolbar);

    // Must come after fxDisplay exists, because it calls resized, which places that display. The
    // icons built next also need a size to work from.
    setBounds (0, 0, 2000, 2000);
    doRefresh();
    DmxChannelController::fixtureListener = this;
    startTimer (kTimerMs);
}

DevicePanel::~DevicePanel()
{
    // There is one listener for all panels, and a newer panel may have taken the place, so it is
    // cleared only if it is still this one.
    if (DmxChannelController::fixtureListener == this)
        DmxChannelController::fixtureListener = nullptr;
    if (layoutChanged)
        saveLayout();
    stopTimer();
    // selectedIcons points into icons, so it is emptied first; doRefresh and releaseIcons keep the
    // same order.
    selectedIcons.clear();
    icons.clear();
    for (auto* b : { &liveViewButton, &projectorButton, &editButton, &newFixtureButton, &renameButton, &smallerButton,
                     &biggerButton, &labelButton, &beamsButton, &colourButton, &layoutButton, &alignButton, &deleteButton })
        b->removeListener (this);
    beamWindow.reset();
    fxDisplay.reset();
}

void DevicePanel::setFaderViews (juce::Component* rack, juce::Component* scroller)
{
    faderRack = rack;
    faderScroller = scroller;
}

//==============================================================================
void DevicePanel::doRefresh()
{
    // Only shows the state. A notification would reach the button's listener as if the user had
    // clicked.
    projectorButton.setToggleState (projectorIsOpen && projectorIsOpen(), juce::dontSendNotification);
    ++refreshes;
    selectedIcons.clear();
    icons.clear();
    const float w = (float) getWidth(), h = (float) getHeight();
    if (auto* u = stage_plot::universe())
    {
        for (auto& fixture : u->fixtures)
        {
            const int count = (int) fixture.heads.size();
            for (int k = 0; k < count; ++k)
                icons.push_back (std::make_unique<DeviceIcon> (fixture.heads[(size_t) k], fixture, k, count, w, h));
        }
    }
    // The heads keep their selection: the new icons list it at once, so the toolbar's commands see
    // it at once, not from the timer's next look.
    takeSelectionFromHeads();
    fxDisplay->setBounds (getLocalBounds());
    updateOverlay();
}

// Rebuilds the list from the heads' flags, in the order of the icons rather than of the clicks,
// then moves the frame and the toolbar to match. The timer repeats it, so a selection made through
// the heads elsewhere shows up here.
void DevicePanel::takeSelectionFromHeads()
{
    selectedIcons.clear();
    for (auto& icon : icons)
        if (icon->isSelected())
            selectedIcons.push_back (icon.get());
    recomputeSelectionBounds();
    placeToolbar();
}

// Call this before fixtures or heads are removed or moved in memory: the timer and the drawing
// reach the heads through the icons. The plot stays empty until the next doRefresh.
void DevicePanel::releaseIcons()
{
    selectedIcons.clear();
    icons.clear();
    selBounds = {};
    updateOverlay();
}

void DevicePanel::reload (bool autoGrid)
{
    doRefresh();   // redraws the static layer too
    if (! autoGrid)
        return;
    selectedIcons.clear();
    // Selecting into an emptied list puts every icon in it in plot order, even one whose head was
    // already flagged, so place i of the grid goes to icon i.
    for (auto& icon : icons)
        icon->select (true, selectedIcons);
    const auto places = stage_layout::autoGrid ((int) selectedIcons.size());
    if (places.empty())
        return;
    moveIcons (selectedIcons, places);
    // Only marks the layout; timerCallback saves it later.
    layoutChanged = true;
    deselectAll();
    updateOverlay();
    selBounds = {};
}

void DevicePanel::deselectAll()
{
    for (auto& icon : icons)
        icon->select (false, selectedIcons);
    selectedIcons.clear();
    auto* root = theCM;
    if (root == nullptr)
        if (auto* u = stage_plot::universe())
            root = u->getRoot();
    if (root == nullptr)
        return;
    // The root's parameters carry a selection of their own. Those still selected are cleared and
    // their listeners told, so that controls elsewhere follow.
    for (auto* p : root->params)
    {
        if (p == nullptr || ! p->selected)
            continue;
        p->selected = false;
        p->notify (obsSelectionChanged);
    }
}

void DevicePanel::updateOverlay()
{
    // An image needs at least one pixel each way, even while the panel has no size.
    const int w = std::max (1, getWidth()), h = std::max (1, getHeight());
    overlayImage = juce::Image (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (overlayImage);
        for (auto& icon : icons)
        {
            // Size first, then pictures, then drawing: the pictures are made for the panel size
            // stored in the icon.
            icon->setPanelSize ((float) getWidth(), (float) getHeight());
            icon->createDeviceIconImages();
            icon->drawStatic (g);
        }
    }
    cacheImage = juce::Image (juce::Image::RGB, w, h, true);
    cacheStale = true;
    repaint();
}

//==============================================================================
void DevicePanel::recomputeSelectionBounds()
{
    selBounds = stage_layout::boundsOf (selectedBoxes (selectedIcons));
}

std::vector<stage_layout::IconBox> DevicePanel::selectedBoxes (const std::vector<DeviceIcon*>& list) const
{
    std::vector<stage_layout::IconBox> boxes;
    for (auto* icon : list)
        boxes.push_back (icon->box());
    return boxes;
}

void DevicePanel::moveIcons (const std::vector<DeviceIcon*>& list, const stage_layout::Positions& to)
{
    // Pairs by index and stops at the shorter list, so icons without a place stay where they are.
    for (size_t i = 0; i < list.size() && i < to.size(); ++i)
        list[i]->moveTo (to[i].x, to[i].y);
}

void DevicePanel::placeToolbar()
{
    if (! editMode)
    {
        toolbar.setVisible (false);
        return;
    }
    const float w = (float) getWidth(), h = (float) getHeight();
    const int width = 6 + 28 * (int) toolbar.buttons.size();
    // The bar starts 25 pixels left of the selection but may not run past the right edge. On a
    // plot 1000 wide with minX 0.9 it would start at 875; a bar of 258 is held at 742.
    const int left = (int) std::min (w - (float) width, w * selBounds.minX - 25.0f);
    const int top = (int) std::max (0.0f, h * selBounds.minY - 50.0f - (float) FloatingToolbar::kButtonSize);
    toolbar.placeAt (left, top);
    toolbar.setVisible (! selectedIcons.empty());
    if (toolbar.isVisible())
        toolbar.toFront (false);
}

//==============================================================================
bool DevicePanel::overShapeGrip() const
{
    return overShapeTopLeft || overShapeTopRight || overShapeBottomLeft || overShapeBottomRight || overShape;
}

void DevicePanel::updateHover (juce::Point<float> p)
{
    if (handlesShown())
    {
        const auto inside = [p] (juce::Rectangle<float> r) {
            return p.x > r.getX() && p.x < r.getRight() && p.y > r.getY() && p.y < r.getBottom();
        };
        // Both rectangles are those left by the last drawFrame, so the handles can be hit only
        // where they were last drawn.
        overRotateHandle = inside (rotateHandle);
        overSpreadHandle = inside (spreadHandle);
    }
    else
    {
        overRotateHandle = overSpreadHandle = false;
    }

    overShapeTopLeft = overShapeTopRight = overShapeBottomLeft = overShapeBottomRight = overShape = false;
    float x, y, w, h;
    auto* fx = effectsEngine();
    if (fxMode && fx != nullptr && fx->getPosition (x, y, w, h))
    {
        const float u = fractionX (p.x), v = fractionY (p.y);
        // A corner reacts within 0.02 of the plot's size, 20 pixels on a width of 1000, also just
        // outside the shape. Near a corner overShape can be set too, so the users of these flags
        // test the corners first.
        const auto near = [u, v] (float cx, float cy) { return std::abs (u - cx) < 0.02f && std::abs (v - cy) < 0.02f; };
        overShapeTopLeft = near (x, y);
        overShapeTopRight = near (x + w, y);
        overShapeBottomLeft = near (x, y + h);
        overShapeBottomRight = near (x + w, y + h);
        overShape = x < u && u < x + w && y < v && v < y + h;
    }
}

void DevicePanel::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e.position);
    const bool atCorner = overShapeTopLeft || overShapeTopRight || overShapeBottomLeft || overShapeBottomRight;
    if (atCorner || overSpreadHandle)
        setMouseCursor (juce::MouseCursor::UpDownLeftRightResizeCursor);
    else if (overShape || overRotateHandle)
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void DevicePanel::mouseDown (const juce::MouseEvent& e)
{
    mouseIsDown = true;
    updateHover (e.position);
    const float u = fractionX (e.position.x), v = fractionY (e.position.y);
    auto* fx = effectsEngine();
    // The order of the tests sets who gets the press: a grip of the current shape, another shape,
    // the rotate and spread handles, an icon, and last the empty plot, which starts a rubber band.
    if (overShapeGrip() && fx != nullptr)
    {
        pressPos = { u, v };
        float x, y, w, h;
        if (fx->getPosition (x, y, w, h))
            pressBox = { x, y, w, h };
        return;
    }
    if (fx != nullptr)
        fx->selectShapeAt (u, v);

    if (overRotateHandle || overSpreadHandle)
    {
        pressPos = { u, v };
        // Rotation works from the places at the press, not from the last step, so rounding does
        // not add up during a long drag.
        for (auto* icon : selectedIcons)
        {
            icon->rotationOriginX = icon->x;
            icon->rotationOriginY = icon->y;
        }
        rotateCentre = selectedIcons.empty() ? juce::Point<float> (0.5f, 0.5f)
                                             : stage_layout::boundsOf (selectedBoxes (selectedIcons)).centre();
        rotateStartAngle = std::atan2 (v - rotateCentre.y, u - rotateCentre.x);
        return;
    }

    toolbar.setVisible (false);
    const bool control = e.mods.isCtrlDown(), shift = e.mods.isShiftDown();
    // The search stops at the first match, so where icons overlap the one earliest in the list is
    // taken.
    int hit = -1;
    for (size_t i = 0; i < icons.size() && hit < 0; ++i)
        if (icons[i]->contains (u, v))
            hit = (int) i;

    if (hit >= 0)
    {
        auto& icon = *icons[(size_t) hit];
        if (control)
        {
            icon.select (! icon.isSelected(), selectedIcons);
        }
        else if (shift && shiftAnchor >= 0 && shiftAnchor < (int) icons.size())
        {
            // Toggles the icons from the anchor to the hit one, leaving the anchor itself alone.
            // With anchor 2, a click on 5 toggles 3, 4 and 5, and a click on 0 toggles 1 and 0.
            // The anchor is an index, so it was checked against the list, which a refresh may have
            // shortened.
            if (shiftAnchor < hit)
                for (int k = shiftAnchor + 1; k <= hit; ++k)
                    icons[(size_t) k]->select (! icons[(size_t) k]->isSelected(), selectedIcons);
            else
                for (int k = shiftAnchor - 1; k >= hit; --k)
                    icons[(size_t) k]->select (! icons[(size_t) k]->isSelected(), selectedIcons);
        }
        else if (! icon.isSelected())
        {
            // Reached only for an unselected icon: a press on a selected one keeps the whole
            // selection, so a group can be dragged.
            deselectAll();
            icon.select (true, selectedIcons);
        }
        if (icon.isSelected())
            shiftAnchor = hit;
        if (editMode)
        {
            dragIcon = hit;
            pressPos = { u, v };
            // The drag adds the total mouse distance to these origins, so steps do not accumulate.
            for (auto& i : icons)
            {
                i->dragOriginX = i->x;
                i->dragOriginY = i->y;
            }
        }
        recomputeSelectionBounds();
        updateOverlay();
        return;
    }

    if (! control)
        deselectAll();
    updateOverlay();
    rubberBand = true;
    pressBox = { u, v, 0.0f, 0.0f };
    pressPos = { u, v };
}

void DevicePanel::mouseDrag (const juce::MouseEvent& e)
{
    // Less than three pixels counts as a click, so a shaky press does not move anything.
    if (e.getDistanceFromDragStart() < 3)
        return;
    const float u = fractionX (e.position.x), v = fractionY (e.position.y);
    float du = u - pressPos.x, dv = v - pressPos.y;
    const float w = (float) std::max (1, getWidth()), h = (float) std::max (1, getHeight());
    auto* fx = effectsEngine();

    if (overShapeGrip() && fx != nullptr)
    {
        using stage_layout::ShapeGrip;
        const auto grip = overShapeTopLeft ? ShapeGrip::topLeft
                        : overShapeTopRight ? ShapeGrip::topRight
                        : overShapeBottomLeft ? ShapeGrip::bottomLeft
                        : overShapeBottomRight ? ShapeGrip::bottomRight
                                               : ShapeGrip::inside;
        const auto box = stage_layout::dragShape (pressBox, grip, du, dv);
        fx->setPosition (box.getX(), box.getY(), box.getWidth(), box.getHeight());
    }
    else if (overSpreadHandle)
    {
        toolbar.setVisible (false);
        // With Ctrl both directions move by the same number of pixels. On a plot of 2000 by 1000,
        // dv 0.1 is 100 pixels, and du becomes 0.05, also 100.
        if (e.mods.isCtrlDown())
            du = dv * h / w;
        moveIcons (selectedIcons, stage_layout::spread (selectedBoxes (selectedIcons), du, dv));
        // Spreading goes step by step: it starts from the current places, so the press point has
        // to move along. Otherwise each step would count the earlier distance again.
        pressPos = { u, v };
        layoutChanged = true;
        updateOverlay();
    }
    else if (overRotateHandle)
    {
        toolbar.setVisible (false);
        const float a = std::atan2 (v - rotateCentre.y, u - rotateCentre.x) - rotateStartAngle;
        // With no angle returned, the icons keep their places for this mouse position.
        if (const auto angle = stage_layout::rotationAngle (a, e.mods.isCtrlDown()))
        {
            std::vector<stage_layout::IconBox> atPress;
            for (auto* icon : selectedIcons)
                atPress.push_back ({ icon->rotationOriginX, icon->rotationOriginY, icon->w(), icon->h() });
            moveIcons (selectedIcons, stage_layout::rotate (atPress, rotateCentre, *angle, w, h));
            layoutChanged = true;
            updateOverlay();
        }
    }
    else
    {
        if (rubberBand)
        {
            const auto band = juce::Rectangle<float>::leftTopRightBottom (std::min (pressPos.x, u), std::min (pressPos.y, v),
                                                                          std::max (pressPos.x, u), std::max (pressPos.y, v));
            pressBox = band;
            for (auto& icon : icons)
            {
                const auto b = icon->box();
                const bool touches = b.x <= band.getRight() && b.right() >= band.getX() && b.y <= band.getBottom()
                                     && b.bottom() >= band.getY();
                // Touching is enough to be selected. Without Ctrl, icons the band no longer
                // touches are deselected, so shrinking it gives them up; with Ctrl they stay, as
                // do those selected before.
                if (touches)
                    icon->select (true, selectedIcons);
                else if (! e.mods.isCtrlDown())
                    icon->select (false, selectedIcons);
            }
            updateOverlay();
        }
        if (editMode && dragIcon >= 0)
        {
            for (auto& icon : icons)
                if (icon->isSelected())
                    icon->moveTo (icon->dragOriginX + du, icon->dragOriginY + dv);
            fxDisplay->setBounds (getLocalBounds());
            updateOverlay();
        }
    }
    recomputeSelectionBounds();
}

void DevicePanel::mouseUp (const juce::MouseEvent&)
{
    mouseIsDown = false;
    if (rubberBand)
    {
        rubberBand = false;
        cacheStale = true;
        repaint();
    }
    if (editMode)
    {
        if (dragIcon >= 0)
        {
            // The places go into the heads here, and the layout is marked for saving, even if the
            // icon was pressed but not moved.
            for (auto& icon : icons)
                icon->writePlaceToHead();
            repaint();
            dragIcon = -1;
            layoutChanged = true;
        }
        placeToolbar();
    }
    else
    {
        toolbar.setVisible (false);
    }
    // The fader views are laid out again after each release, since the selection may have changed.
    // Either may be null.
    for (auto* c : { faderRack, faderScroller })
    {
        if (c == nullptr)
            continue;
        c->resized();
        c->repaint();
    }
    updateBeamWindow();
}

//==============================================================================
void DevicePanel::paint (juce::Graphics& g)
{
    redrawCacheIfDue();
    blitCache (g);
}

void DevicePanel::redrawCacheIfDue()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const int w = std::max (1, getWidth()), h = std::max (1, getHeight());
    if (cacheImage.isNull() || cacheImage.getWidth() != w || cacheImage.getHeight() != h)
    {
        cacheImage = juce::Image (juce::Image::RGB, w, h, true);
        cacheStale = true;
    }
    // The time limit applies only to a cache that is not stale. With visOn the timer marks it
    // stale on each tick, so live drawing keeps the timer's pace.
    if (! cacheStale && now - lastCacheRedrawMs <= kRedrawIntervalMs)
        return;
    cacheStale = false;
    lastCacheRedrawMs = now;
    juce::Graphics cg (cacheImage);
    redrawCache (cg);
    ++redraws;
}

void DevicePanel::redrawCache (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (liveView ? juce::Colours::black : darkestColour);
    if (editMode)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        g.setFont (18.0f);
        g.drawFittedText ("EDITING FIXTURES", 0, 0, w, 40, juce::Justification::centred, 1, 0.8f);
    }
    if (! liveView && overlayImage.isValid())
        g.drawImageAt (overlayImage, 0, 0);
    if (visOn && ! icons.empty())
    {
        auto* u = stage_plot::universe();
        auto* arrays = u != nullptr ? u->arrays : nullptr;
        {
            // One short hold for every head's readings; the drawing happens outside it.
            std::optional<MeteredLock::ScopedHold> hold;
            if (arrays != nullptr)
                hold.emplace (arrays->engineLock);
            // The readings are stored in the icons, so both renderLive passes below show the same
            // moment.
            for (auto& icon : icons)
                icon->readChannels (arrays);
        }
        // The beams are soft: drawn at a quarter of the plot's size and stretched over it, under
        // the bodies, they cost a sixteenth.
        const bool beamEdit = beamWindow != nullptr;
        const int bw = std::max (1, getWidth() / kBeamLayerDivisor), bh = std::max (1, getHeight() / kBeamLayerDivisor);
        if (beamLayer.getWidth() != bw || beamLayer.getHeight() != bh)
            beamLayer = juce::Image (juce::Image::ARGB, bw, bh, true);
        else
            beamLayer.clear (beamLayer.getBounds());
        {
            juce::Graphics bg (beamLayer);
            // The scale comes from the real sizes, because the division drops a remainder: with a
            // divisor of 4, a width of 1001 gives a layer of 250, and a fixed quarter would leave
            // the right edge outside it.
            bg.addTransform (juce::AffineTransform::scale ((float) bw / (float) std::max (1, getWidth()),
                                                           (float) bh / (float) std::max (1, getHeight())));
            for (auto& icon : icons)
                icon->renderLive (bg, beamEdit, vis3D, DeviceIcon::liveBeam);
        }
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.drawImage (beamLayer, getLocalBounds().toFloat());
        for (auto& icon : icons)
            icon->renderLive (g, beamEdit, vis3D, DeviceIcon::liveBody | DeviceIcon::liveCube);
    }
    drawFrame (g);
}

void DevicePanel::drawFrame (juce::Graphics& g)
{
    // Draws either the rubber band or the frame around the selection, 25 pixels outside it, and
    // also stores where the handles are, which updateHover needs. With nothing to frame, both
    // handles become empty and cannot be hit.
    const float w = (float) getWidth(), h = (float) getHeight();
    juce::Rectangle<float> frame;
    const bool withHandles = ! rubberBand && handlesShown() && ! selBounds.empty();
    if (rubberBand)
        frame = { std::floor (pressBox.getX() * w), std::floor (pressBox.getY() * h), pressBox.getWidth() * w,
                  pressBox.getHeight() * h };
    else if (withHandles)
        frame = juce::Rectangle<float>::leftTopRightBottom (selBounds.minX * w - 25.0f, selBounds.minY * h - 25.0f,
                                                            selBounds.maxX * w + 25.0f, selBounds.maxY * h + 25.0f);
    else
    {
        rotateHandle = spreadHandle = {};
        return;
    }

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4C));
    g.drawRect (frame, 10.0f);
    // After the start this swaps between 4 and 5 on each redraw, which makes the dashes appear to
    // move.
    dashSize = dashSize < 5 ? dashSize + 1 : 4;
    const float dashes[] = { (float) dashSize, (float) dashSize };
    g.setColour (lightYellow);
    const juce::Line<float> edges[] = { { frame.getTopLeft(), frame.getTopRight() },
                                        { frame.getTopRight(), frame.getBottomRight() },
                                        { frame.getBottomRight(), frame.getBottomLeft() },
                                        { frame.getBottomLeft(), frame.getTopLeft() } };
    for (const auto& edge : edges)
        g.drawDashedLine (edge, dashes, 2);

    if (! withHandles)
        return;
    g.setColour (lightYellow.withAlpha ((juce::uint8) 0xBF));
    // Each handle is 14 pixels wide and centred on a bottom corner: the round one at the left
    // rotates, the square one at the right spreads.
    rotateHandle = { frame.getX() - 7.0f, frame.getBottom() - 7.0f, 14.0f, 14.0f };
    spreadHandle = { frame.getRight() - 7.0f, frame.getBottom() - 7.0f, 14.0f, 14.0f };
    g.fillEllipse (rotateHandle);
    g.fillRect (spreadHandle);
}

void DevicePanel::resized()
{
    fxDisplay->setBounds (getLocalBounds());
    const int b = visSmIcons ? 22 : 28;
    const int x = getWidth() - b - 10;
    liveViewButton.setBounds (x, 10, b, b);
    // The buttons stand 10 pixels apart: at a size of 28 their tops are at 10, 48, 86 and 124.
    projectorButton.setBounds (x, b + 20, b, b);
    editButton.setBounds (x, 2 * b + 30, b, b);
    newFixtureButton.setBounds (x, 3 * b + 40, b, b);
    // Only asks for a refresh. Rebuilding the icons on every step of a resize would be slow, so
    // the timer does it once no mouse button is down.
    needDevicePanelRefresh = true;
}

//==============================================================================
void DevicePanel::timerCallback()
{
    if (++saveTicks > kSaveTicks)
    {
        saveTicks = 0;
        if (layoutChanged)
            saveLayout();
    }
    if (++toolbarTicks >= kSelectionTicks)
    {
        toolbarTicks = 0;
        takeSelectionFromHeads();
    }
    // doRefresh destroys the icons, and with them the origins a drag relies on, so it waits until
    // the mouse is released.
    if (needDevicePanelRefresh && ! mouseIsDown && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        needDevicePanelRefresh = false;
        doRefresh();
    }
    cacheStale = cacheStale || visOn;
    if (visOn)
        repaint();
}

void DevicePanel::saveLayout()
{
    auto* u = stage_plot::universe();
    // Without a universe the mark stays set, so a later tick tries again.
    if (u == nullptr)
        return;
    if (u->doSave())
    {
        layoutChanged = false;
        // Clearing this after a success lets a later failure be reported again.
        saveFailed = false;
        return;
    }
    // The layout stays marked, so the next save retries; the user hears of it once.
    if (! saveFailed)
    {
        saveFailed = true;
        if (auto* root = u->getRoot(); root != nullptr && root->errorParam != nullptr)
            root->errorParam->setValueX ("The stage layout could not be saved; it will be tried again.", true);
    }
}

//==============================================================================
void DevicePanel::toggleEditBeamMode()
{
    if (beamWindow != nullptr)
    {
        beamWindow.reset();
    }
    else
    {
        beamWindow = std::make_unique<BeamWindow> (*this);
        // The new window is filled from the current selection at once instead of waiting for the
        // next mouse release.
        updateBeamWindow();
    }
    // The orientation cubes of selected moving heads appear only while the window is open, so the
    // plot is drawn again on opening and on closing.
    cacheStale = true;
    repaint();
}

void DevicePanel::closeBeamWindow()
{
    if (beamWindow != nullptr)
        toggleEditBeamMode();
}

void DevicePanel::updateBeamWindow()
{
    // With nothing selected, the window keeps the values it last showed.
    if (beamWindow != nullptr && ! selectedIcons.empty())
        beamWindow->showSelection (selectedIcons);
}

void DevicePanel::beamSettingsChanged()
{
    if (beamWindow == nullptr)
        return;
    // The window's settings go to every selected icon, not just to one. Saving is left to the
    // timer.
    beamWindow->applyTo (selectedIcons);
    updateOverlay();
    layoutChanged = true;
}
