/*
 * Runs one panel of the editor: it prepares and paints the background, owns the views, and turns
 * drags, drops and arrow keys into requests for new positions. It moves no view itself but asks
 * the view's listener through wantsNewPosition. In edit mode a press sets pickedView, which later
 * drags and arrow keys act on until another view is picked or deleteView removes it. Separately, a
 * timer polls the output's state and drives the lamp.
 */
#include "gui/PluginViewContainer.h"

#include "framework/graph/DiskImage.h"
#include "framework/text/TextBytes.h"
#include "gui/GuiPrefs.h"
#include "gui/PanelDesign.h"
#include "gui/PluginController.h"
#include "gui/PluginKnobView.h"
#include "gui/PluginUserMessage.h"
#include "lighting/DmxChannelParam.h"
#include "lighting/GlobalDmx.h"
#include "modules/XYControl.h"
#include "services/PluginEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
// Accepts null, so clearSelection can pass its parameters without testing each one.
void disable (ADspParam* p)
{
    if (p != nullptr)
        setEnabledNotifying (p, false);
}

// Looked up in the image store at every call: the store and its frames go at JUCE's shutdown (a host
// closing the last instance), and an instance opened later in the same process fills a new one.
const juce::Image& lampPicture (bool lit)
{
    const PluginImages picture (lit ? "statuslamp_on.png" : "statuslamp_off.png");
    // A reference is returned, so the stand-by for a picture that did not load must outlive the
    // call.
    static const juce::Image none;
    return picture.loaded && ! picture.frames->empty() ? picture.frames->front() : none;
}

// Refills prefsFile from the packed file at prefsPath, when a packed image holds one.
void rereadPrefsFromPackedFile()
{
    // Each early return leaves the text already in prefsFile as it was.
    if (prefsPath.isEmpty())
        return;
    std::string error;
    auto* store = DiskImageStore::instance (error);
    if (store == nullptr)
        return;
    auto* file = store->getFile (prefsPath.toStdString());
    if (file == nullptr)
        return;
    std::string bytes;
    {
        // Held only while the bytes are copied; converting the text and closing the file need no
        // lock.
        const std::lock_guard lock (file->readLock);
        bytes.assign (file->data.begin(), file->data.end());
    }
    prefsFile = textFromBytes (bytes);
    file->close();
    // Last, as the file may be gone once this reference is given up.
    QObject::release (file);
}
} // namespace

PluginViewContainer::PluginViewContainer (juce::Component* view, const juce::String& picture, bool isPresetPage,
                                          bool withStatusLamp, int fallbackWidth, int fallbackHeight)
    : PluginObjectView (nullptr), presetPage (isPresetPage), mainView (view)
{
    messageBox = std::make_unique<PluginUserMessage> (view);

    if (picture.containsIgnoreCase (".bmp"))
        UserNotices::current().inform ("Oops", "Trying to open a bmp. Use only pngs!");
    image = loadImage (picture);
    const int w = (int) image->frameWidth, h = (int) image->frameHeight;
    // Must come before generateBg, which renders at the panel's current size.
    setBounds (0, 0, w != 0 ? w : fallbackWidth, h != 0 ? h : fallbackHeight);

    generateBg (presetPage ? "PPDESIGN" : "DESIGN");

    if (withStatusLamp)
    {
        statusLamp = std::make_unique<juce::ImageComponent>();
        statusLamp->setBounds (0, 0, kLampWidth, kLampHeight);
        statusLamp->setImage (lampPicture (false));
        addAndMakeVisible (*statusLamp);
        // The bounds were set before the lamp existed, so the lamp is placed by hand here;
        // otherwise it would stay in the top-left corner until the next resize.
        resized();
    }

    addKeyListener (this);
    // Started on panels without a lamp as well, where the callback changes nothing.
    startTimer (kTimerMs);
}

PluginViewContainer::~PluginViewContainer()
{
    // The timer stops first, so no tick meets a half-destroyed panel; the views go next, while the
    // panel's other members still exist.
    stopTimer();
    views.clear();
    removeKeyListener (this);
    statusLamp.reset();
    messageBox.reset();
}

void PluginViewContainer::addView (PluginObjectView* view)
{
    if (view != nullptr)
        addAndMakeVisible (view);
    // A null view takes up an entry too, which is why loops over the list have to cope with null.
    views.emplace_back (view);
}

void PluginViewContainer::deleteView (PluginObjectView* view)
{
    if (view == nullptr)
        return;
    const auto it = std::find_if (views.begin(), views.end(), [view] (const auto& v) { return v.get() == view; });
    if (it == views.end())
        return;
    // Forgotten before the view is deleted, or the next drag or arrow key would use a dangling
    // pointer.
    if (pickedView == view)
        pickedView = nullptr;
    removeChildComponent (view);
    views.erase (it);
}

void PluginViewContainer::setLocked (bool shouldBeLocked)
{
    PluginObject::setLocked (shouldBeLocked); // the panel itself keeps taking clicks: edit mode needs them
    for (auto& v : views)
        if (v != nullptr)
            v->setLocked (shouldBeLocked);
}

void PluginViewContainer::generateBg (const juce::String& section)
{
    rereadPrefsFromPackedFile();
    // Dropped before the section is looked up, so a missing section or a failed rendering brings
    // back the picture instead of an outdated background.
    generatedBackground.reset();
    // The design found below points into this tree, which therefore has to live until the
    // rendering is done.
    const auto root = gui_prefs::parse (prefsFile);
    const auto* design = gui_prefs::child (root.get(), section);
    if (design == nullptr)
        return;
    auto rendered = panel_design::render (*design, getWidth(), getHeight());
    if (rendered.isValid())
        generatedBackground = std::make_unique<juce::Image> (std::move (rendered));
}

// The generated background wins over the picture. Either is drawn unscaled from the top-left
// corner, and of the picture only the first frame.
void PluginViewContainer::paint (juce::Graphics& g)
{
    if (generatedBackground != nullptr)
        g.drawImageAt (*generatedBackground, 0, 0);
    else if (image != nullptr && image->loaded && ! image->frames->empty())
        g.drawImageAt (image->frames->front(), 0, 0);
}

void PluginViewContainer::resized()
{
    if (statusLamp != nullptr)
    {
        const int lampHeight = statusLamp->getHeight();
        // Centres the lamp in the bottom strip of 40 pixels: a panel 300 high with a lamp of 23
        // gives 260 + 8 = 268.
        statusLamp->setTopLeftPosition (10, getHeight() - 40 + (40 - lampHeight) / 2);
    }
}

void PluginViewContainer::mouseDown (const juce::MouseEvent& e)
{
    if (! locked)
    {
        // Does not stop at the first hit: where views overlap, all under the pointer become
        // selected and the last in the list is picked. A press that hits none keeps the earlier
        // pick.
        for (auto& v : views)
            if (v != nullptr && v->getBounds().contains (e.getPosition()))
            {
                v->selected = true;
                v->repaint();
                pickedView = v.get();
            }
    }
    // Checked whether or not the panel is locked.
    if (isCorner (e.getPosition()))
        clearSelection();
}

void PluginViewContainer::mouseDrag (const juce::MouseEvent& e)
{
    if (locked || pickedView == nullptr || pickedView->listener == nullptr)
        return;
    // The distance from the press is rounded, so a jitter of 0.4 pixels requests no move while 0.6
    // does.
    if (std::lround (e.position.getDistanceFrom (e.mouseDownPosition)) == 0)
        return;
    // Passes the pointer's own position, without the centring that itemDropped applies.
    pickedView->listener->wantsNewPosition (pickedView, (int) e.position.x, (int) e.position.y);
}

bool PluginViewContainer::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (pickedView == nullptr)
        return false;
    juce::Point<int> step;
    if (key == juce::KeyPress::upKey)
        step = { 0, -1 };
    else if (key == juce::KeyPress::downKey)
        step = { 0, 1 };
    else if (key == juce::KeyPress::leftKey)
        step = { -1, 0 };
    else if (key == juce::KeyPress::rightKey)
        step = { 1, 0 };
    else
        return false;
    // An arrow key counts as handled even if the picked view has no listener; other keys are
    // passed on.
    if (pickedView->listener != nullptr)
    {
        const auto to = pickedView->getPosition() + step;
        pickedView->listener->wantsNewPosition (pickedView, to.x, to.y);
    }
    return true;
}

void PluginViewContainer::itemDropped (const SourceDetails& details)
{
    // Compared by identity, so something dragged in from elsewhere matches no entry and is
    // ignored. A view of 40 by 20 dropped at (200, 100) is requested at (180, 90).
    for (auto& v : views)
        if (v != nullptr && v.get() == details.sourceComponent.get())
        {
            if (v->listener != nullptr)
                v->listener->wantsNewPosition (v.get(), details.localPosition.x - v->getWidth() / 2,
                                               details.localPosition.y - v->getHeight() / 2);
            return;
        }
}

void PluginViewContainer::clearSelection()
{
    // Independent of the fader part: the X-Y values are disabled even on a panel without
    // globalFade, which then returns before touching channels.
    if (cornerXY != nullptr)
    {
        disable (cornerXY->xParam);
        disable (cornerXY->yParam);
    }
    if (globalFade == nullptr)
        return;

    for (auto& v : views)
        if (auto* knob = dynamic_cast<PluginKnobView*> (v.get()))
            if (auto* channel = dynamic_cast<DmxChannelParam*> (knob->param); channel != nullptr && channel->selected)
            {
                // Cleared before the notification, so observers that read the flag see the channel
                // deselected.
                channel->selected = false;
                channel->notify (obsSelectionChanged);
            }

    auto& gd = *globalFade;
    for (ADspParam* p : { (ADspParam*) gd.modTypeParam, (ADspParam*) gd.modAmountParam, gd.modPhaseParam,
                          (ADspParam*) gd.modSpeedParam, (ADspParam*) gd.modShapeParam, (ADspParam*) gd.stlFreqParam,
                          gd.stlGainParam, gd.stlAttackParam, gd.stlReleaseParam, (ADspParam*) gd.stlDirParam,
                          (ADspParam*) gd.invertParam, (ADspParam*) gd.enabledParam })
    {
        // Raised only around each single change, so that code reacting to the notification finds
        // it set, and lowered again straight after.
        gd.loadingSelection = true;
        disable (p);
        gd.loadingSelection = false;
    }
}

// Needs a status lamp; timerCallback returns before calling this when there is none.
void PluginViewContainer::showLamp (bool lit)
{
    statusLamp->setImage (lampPicture (lit));
}

void PluginViewContainer::timerCallback()
{
    const bool stopped = outputStatus->writeFailed() || outputStatus->outputHeld();
    if (statusLamp == nullptr)
        return;
    if (stopped)
    {
        // The dark picture is set once, on the first tick after a lit phase; later ticks find the
        // phase false and do nothing.
        if (lampPhase)
        {
            lampPhase = false;
            showLamp (false);
        }
        return;
    }
    // Each tick flips the lamp, so a full blink takes two ticks, 500 ms. A stop leaves the phase
    // false, so the first tick after the output resumes lights the lamp.
    lampPhase = ! lampPhase;
    showLamp (lampPhase);
}
