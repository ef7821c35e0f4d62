#include "framework/graph/ParamTweaks.h"

ParamTweaks::ParamTweaks (ADspParam* p) : param (p)
{
    pageFlags.reserve (kMaxPages);
}

ParamTweaks::~ParamTweaks()
{
    setVisible (false);
}

void ParamTweaks::setVisible (bool shouldBeVisible)
{
    if (visible == shouldBeVisible)
        return;
    visible = shouldBeVisible;
    notify (obsLayoutChanged);
}

void ParamTweaks::setPageFlag (int page, bool on)
{
    if (page < 0 || page >= kMaxPages)
        return;
    if ((size_t) page >= pageFlags.size())
        pageFlags.resize ((size_t) page + 1, false);
    pageFlags[(size_t) page] = on;
}

TextViewTweak::TextViewTweak() : ParamTweaks (nullptr)
{
    graphicFile = "empty";
    pageFlags = { false, false };
}
