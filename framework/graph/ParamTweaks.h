#pragma once

#include "framework/graph/QObject.h"

#include <vector>

class ADspParam;

// How a control reacts to the mouse (the algorithm's "ctltype"). Any value without a name of its
// own behaves as ctlDrag.
using ControlBehaviour = int32_t;
enum : ControlBehaviour
{
    ctlDrag = 0,       // dragging changes the value
    ctlMomentary = 3,  // 1 while the button is held, 0 after the release
    ctlToggle = 4,     // a click flips between 0 and 1 (a list steps to its next entry)
    ctlExclusive = 5,  // lists of this kind reset one another
    ctlConfirmed = 7,  // a preset-manager button that asks before it fires
    ctlPickX = 9,      // a list takes its entry from the horizontal click position
    ctlPickY = 10      // ... from the vertical click position
};

// A compound's published-layout record of one parameter of its modules: whether the parameter is
// published (part of the compound's own parameter list) and how its control looks on the plug-in view.
class ParamTweaks : public Observable
{
public:
    explicit ParamTweaks (ADspParam* param);
    // A published record announces obsLayoutChanged as it goes.
    ~ParamTweaks() override;

    // Publishes or withdraws the parameter; a change notifies obsLayoutChanged (pending while held).
    void setVisible (bool shouldBeVisible);

    // Shows or hides the control on view page `page` (0 main page, 1 preset page).
    void setPageFlag (int page, bool on);

    static constexpr int kMaxPages = 64;

    ADspParam* param;
    bool visible = false;
    int32_t x = -1, y = -1;
    juce::String graphicFile;
    bool showName = true;
    bool showValue = true;
    ControlBehaviour controlBehaviour = 0;
    std::vector<bool> pageFlags { true, false };
};

// The compound's single text-view block: a panel listing parameters (the remote display).
class TextViewTweak : public ParamTweaks
{
public:
    TextViewTweak();

    void addParam (ADspParam* p) { params.push_back (p); }

    std::vector<ADspParam*> params;
};
