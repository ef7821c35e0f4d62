#include "framework/QObject.h"

#include <algorithm>

void QObject::release (QObject* object)
{
    if (object != nullptr && --object->refCount == 0)
        delete object;
}

void Observable::removeObs (Observer* o)
{
    observers.erase (std::remove (observers.begin(), observers.end(), o), observers.end());
    listChanged();
}

void Observable::notify (ObsReason reason)
{
    if (held)
    {
        pending = true;
        pendingReason = reason;
        return;
    }
    deliver (reason);
}

void Observable::releaseNotifications()
{
    held = false;
    if (pending)
        deliver (pendingReason);
    listChanged();
}

// The length is read again after every call, so an observer added during delivery is called in the
// same pass.
void Observable::deliver (ObsReason reason)
{
    for (size_t i = 0; i < observers.size(); ++i)
        observers[i]->changed (this, reason);
    pending = false;
}
