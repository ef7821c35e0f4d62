// Compiled alone: it takes Xlib's internal declarations (the hooks of a display), whose macros
// (min, max, None, Bool) clash with names of the other sources.
#include "gui/CheckedXRequests.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace
{
using ErrorConverter = Bool (*) (Display*, XErrorEvent*, xError*);

// The core protocol's error codes (extensions number theirs from 128).
constexpr int kFirstCode = 1, kEndOfCoreCodes = 128;
// Ranges whose answers may still come: a request without a reply is answered only where it fails,
// so a range stays until the server is known to have answered past it, or this many are newer.
constexpr size_t kMostRangesKept = 256;
constexpr unsigned long kOpen = std::numeric_limits<unsigned long>::max();

struct Range
{
    unsigned long id, first, last; // the serials of the requests made while a CheckedXRequests lived
    int error;                     // the first error's code among them, 0 for none
};

struct Hooked
{
    Display* display;
    ErrorConverter before[kEndOfCoreCodes] {};
    std::vector<Range> ranges;
};

// Read by the hook on whatever thread reads the display's answers (under Xlib's own lock of the
// display), changed by the requests' threads (under the display's user lock): guarded by its own.
std::mutex guard;
std::vector<Hooked> hookedDisplays;
unsigned long nextRangeId = 1;

Hooked* hookedFor (Display* display)
{
    for (auto& h : hookedDisplays)
        if (h.display == display)
            return &h;
    return nullptr;
}

const Range* rangeFor (Display* display, unsigned long id)
{
    const auto* hooked = hookedFor (display);
    if (hooked == nullptr)
        return nullptr;
    for (const auto& r : hooked->ranges)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Xlib's conversion of an error off the wire: false keeps it from the process's handler. Called
// with Xlib's lock of the display held: it makes no request.
Bool takeError (Display* display, XErrorEvent* error, xError* wire)
{
    ErrorConverter next = _XDefaultWireError;
    {
        const std::lock_guard<std::mutex> held (guard);
        if (auto* hooked = hookedFor (display))
        {
            bool ours = false;
            for (auto& r : hooked->ranges)
                if (error->serial >= r.first && error->serial <= r.last)
                {
                    if (r.error == 0)
                        r.error = error->error_code;
                    ours = true;
                }
            if (ours)
                return False;
            if (wire->errorCode < kEndOfCoreCodes && hooked->before[wire->errorCode] != nullptr)
                next = hooked->before[wire->errorCode];
        }
    }
    return next (display, error, wire);
}

// Drops the ranges every answer of which has come, and the oldest beyond the most kept.
void dropAnswered (Hooked& hooked, unsigned long answeredUpTo)
{
    auto& ranges = hooked.ranges;
    ranges.erase (std::remove_if (ranges.begin(), ranges.end(),
                                  [answeredUpTo] (const Range& r) { return r.last != kOpen && r.last <= answeredUpTo; }),
                  ranges.end());
    while (ranges.size() > kMostRangesKept && ranges.front().last != kOpen)
        ranges.erase (ranges.begin());
}
} // namespace

void CheckedXRequests::takeErrorsOf (_XDisplay* display)
{
    if (display == nullptr)
        return;
    ErrorConverter before[kEndOfCoreCodes] {};
    bool fresh = false;
    for (int code = kFirstCode; code < kEndOfCoreCodes; ++code)
    {
        before[code] = XESetWireToError (display, code, takeError);
        fresh = fresh || before[code] != takeError;
    }
    if (! fresh)
        return; // hooked already in this life of the display
    const std::lock_guard<std::mutex> held (guard);
    auto* hooked = hookedFor (display);
    if (hooked == nullptr)
        hooked = &hookedDisplays.emplace_back (Hooked { display, {}, {} });
    // A display at the address of one closed before starts with nothing of that one.
    hooked->ranges.clear();
    for (int code = kFirstCode; code < kEndOfCoreCodes; ++code)
        hooked->before[code] = before[code] != takeError ? before[code] : nullptr;
}

CheckedXRequests::CheckedXRequests (_XDisplay* d) : display (d), range (0)
{
    if (display == nullptr)
        return;
    const auto next = XNextRequest (display);
    const auto answeredUpTo = XLastKnownRequestProcessed (display);
    const std::lock_guard<std::mutex> held (guard);
    auto* hooked = hookedFor (display);
    if (hooked == nullptr)
        return; // not hooked: errors go where they went
    dropAnswered (*hooked, answeredUpTo);
    range = nextRangeId++;
    hooked->ranges.push_back ({ range, next, kOpen, 0 });
}

CheckedXRequests::~CheckedXRequests()
{
    if (range == 0)
        return;
    // Xlib counts the requests it has handed to the connection; those sent since the start
    // (whatever another thread sent before Xlib took the connection back included) are ours.
    const auto last = XNextRequest (display) - 1;
    const std::lock_guard<std::mutex> held (guard);
    auto* hooked = hookedFor (display);
    if (hooked == nullptr)
        return;
    auto& ranges = hooked->ranges;
    const auto at = std::find_if (ranges.begin(), ranges.end(), [this] (const Range& r) { return r.id == range; });
    if (at == ranges.end())
        return;
    if (last < at->first)
        ranges.erase (at); // no request was made
    else
        at->last = last;
}

int CheckedXRequests::error() const
{
    if (range == 0)
        return 0;
    const std::lock_guard<std::mutex> held (guard);
    const auto* r = rangeFor (display, range);
    return r != nullptr ? r->error : 0;
}

int CheckedXRequests::errorAfterRoundTrip()
{
    if (display == nullptr)
        return 0;
    XSync (display, False);
    return error();
}
