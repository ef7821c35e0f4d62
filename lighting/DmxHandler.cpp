/*
 * Runs the DMX output thread and manages the single driver that owns it. Each pass copies the
 * channel values into the thread's own frame and processes that copy under the engine lock, then
 * writes to USB and Art-Net with that lock released, so a slow device does not keep the audio
 * thread waiting. Other threads reach a running driver through atomics, outputsLock for the
 * senders, and the engine lock for patches and status. A failed USB write only sets a flag, which
 * reconnectIfFailed acts on in a later pass.
 */
#include "lighting/DmxHandler.h"

#include "framework/graph/TypedParams.h"
#include "lighting/ProWidgetProtocol.h"
#include "lighting/UsbDmxDevice.h"

#include <mutex>

namespace
{
std::atomic<DmxHandler*> dmxinst { nullptr };
std::mutex instanceMutex;                   // guards creation, deletion, the count and the factory
int dmxrefcnt = 0;
DmxHandler::DependencyFactory dependencyFactory;

// Text without leading digits gives 0, which as a serial means any interface; "12ab" gives 12.
uint32_t leadingDecimal (const juce::String& text)
{
    uint64_t value = 0;
    for (auto c : text.trimStart())
    {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (uint64_t) (c - '0');
        if (value > 0xffffffffu)
            return 0xffffffffu;             // matches no interface rather than any
    }
    return (uint32_t) value;
}

std::unique_ptr<DatagramSender> makeUdpSender (bool broadcast)
{
    return std::make_unique<UdpDatagramSender> (broadcast);
}
} // namespace

DmxDriverDependencies DmxDriverDependencies::system()
{
    DmxDriverDependencies d;
    d.arrays = &DmxChannelArrays::shared();
    d.clock = std::make_unique<SystemDmxClock>();
    d.device = std::make_unique<UsbDmxDevice>();
    d.makeSender = makeUdpSender;
    return d;
}

// A missing array set, clock or sender factory is replaced by the system one, but a missing device
// stays null. The buffers get their full size here, before the thread starts, and the passes reuse
// them.
DmxHandler::DmxHandler (DmxDriverDependencies d)
    : juce::Thread ("DmxHandler"),
      arrays (d.arrays != nullptr ? *d.arrays : DmxChannelArrays::shared()),
      clock (d.clock != nullptr ? std::move (d.clock) : std::make_unique<SystemDmxClock>()),
      device (std::move (d.device)),
      makeSender (d.makeSender ? std::move (d.makeSender) : makeUdpSender),
      artnetPort (d.artnetPort)
{
    frame.resize ((size_t) arrays.numChannels());
    pipelineState.prepare (arrays.numChannels());
    usbChannels.assign (DmxChannelArrays::channelsPerUniverse, 0);
    packet.resize (artnet::packetSize);
}

DmxHandler::~DmxHandler()
{
    // The thread goes first, so nothing uses the device or the senders while they are released.
    signalThreadShouldExit();
    clock->interrupt();
    if (device != nullptr)
        device->requestStop();
    // -1 waits without a time limit: a thread killed by force could leave a lock held for good.
    stopThread (-1);

    {
        const juce::ScopedLock sl (outputsLock);
        artnetSenders.clear();
    }
    if (device != nullptr)
        device->KillDriver();
}

DmxHandler* DmxHandler::instance()
{
    if (auto* d = dmxinst.load (std::memory_order_acquire))
        return d;

    const std::lock_guard lock { instanceMutex };
    // Looked up again because another thread may have created the driver while this one waited for
    // the mutex.
    if (auto* d = dmxinst.load (std::memory_order_acquire))
        return d;

    // The factory runs with instanceMutex held, so it must not call a function here that takes the
    // mutex.
    auto* d = new DmxHandler (dependencyFactory ? dependencyFactory() : DmxDriverDependencies::system());
    d->startThread (juce::Thread::Priority::highest);
    dmxinst.store (d, std::memory_order_release);
    return d;
}

void DmxHandler::addReference()
{
    const std::lock_guard lock { instanceMutex };
    ++dmxrefcnt;
}

void DmxHandler::kill()
{
    // Deleted under the lock: a concurrent instance() waits for the old driver to be gone.
    const std::lock_guard lock { instanceMutex };
    // The old count decides: 2 becomes 1 and the driver stays, 1 becomes 0 and it goes. The
    // pointer is cleared before the destructor runs. The destructor waits for the driver thread
    // with the mutex held, so nothing on that thread may take instanceMutex.
    if (dmxrefcnt-- <= 1)
        delete dmxinst.exchange (nullptr, std::memory_order_acq_rel);
}

void DmxHandler::recreate()
{
    const std::lock_guard lock { instanceMutex };
    delete dmxinst.exchange (nullptr, std::memory_order_acq_rel);
}

DmxHandler* DmxHandler::running()
{
    return dmxinst.load (std::memory_order_acquire);
}

int DmxHandler::referenceCount()
{
    const std::lock_guard lock { instanceMutex };
    return dmxrefcnt;
}

void DmxHandler::setDependencyFactory (DependencyFactory factory)
{
    const std::lock_guard lock { instanceMutex };
    dependencyFactory = std::move (factory);
}

// Stamp, text and callback share one hold of the engine lock, so the listener gets this driver's
// texts in stamp order. It runs inside the lock and has to return quickly.
void DmxHandler::feedbackToUI (const juce::String& text)
{
    const MeteredLock::ScopedHold sl (arrays.engineLock);
    statusText = text;
    statusSentAs = StatusParam::nextStamp();
    if (statusListener != nullptr)
        statusListener->dmxStatusChanged (statusText, false, statusSentAs);
}

juce::String DmxHandler::getStatusText() const
{
    const MeteredLock::ScopedHold sl (arrays.engineLock);
    return statusText;
}

// The replay passes true and the original stamp, so the listener can tell an old text from a new
// one. The lock also makes sure that no callback on another thread is still using the previous
// listener.
void DmxHandler::setStatusListener (DmxStatusListener* listener)
{
    const MeteredLock::ScopedHold sl (arrays.engineLock);
    statusListener = listener;
    if (statusListener != nullptr && statusText.isNotEmpty())
        statusListener->dmxStatusChanged (statusText, true, statusSentAs);
}

void DmxHandler::addPatch (int from, int to)
{
    const MeteredLock::ScopedHold sl (arrays.engineLock);
    arrays.patches.push_back ({ from, to });
}

void DmxHandler::clearPatches()
{
    const MeteredLock::ScopedHold sl (arrays.engineLock);
    arrays.patches.clear();
}

// Waits for an Art-Net send in progress before replacing the senders. The USB settings only land
// in atomics: an open interface stays open, and a new serial is used at the next InitDriver.
void DmxHandler::initialiseComms (const std::vector<DmxOut>& outputs)
{
    const juce::ScopedLock sl (outputsLock);
    artnetSenders.clear();

    for (const auto& out : outputs)
    {
        if (out.isArtnet)
        {
            artnetSenders.push_back (std::make_unique<ArtnetComms> (out, artnetPort, makeSender));
        }
        else
        {
            usbUniverseMask = out.universeMask;
            hwSerial = leadingDecimal (out.hwSerial);
            openDmxMode = out.isOpenBox;
        }
    }
}

void DmxHandler::run()
{
    for (int i = 0; i < 30; ++i)
    {
        clock->sleepMicroseconds (100'000);
        if (threadShouldExit())
            return;
    }

    while (! threadShouldExit())
        runPass();
}

// Passes are counted whether or not a write failed, so a failure is retried when the count next
// reaches 75, about 3 s apart at 40 ms a pass.
void DmxHandler::reconnectIfFailed()
{
    if (++passesSinceCheck < reconnectEvery)
        return;
    passesSinceCheck = 0;

    if (! writeFailed)
        return;

    uint32_t serial = 0;
    if (device != nullptr)
    {
        device->KillDriver();
        serial = device->InitDriver (openDmxMode, hwSerial);
    }
    connectedSerial = serial;
    if (serial != 0)
    {
        feedbackToUI ("Timeout:USB connected!");
        writeFailed = false;
        outputHeld = false;
    }
}

void DmxHandler::runPass()
{
    // Returning before reconnectIfFailed is what keeps the closed interface from being opened
    // again.
    if (outputStopped)
    {
        if (device != nullptr && device->isOpen())
            device->KillDriver();
        writeFailed = true;
        artnetSent = false;
        clock->sleepMicroseconds (passMs * 1000);
        return;
    }
    reconnectIfFailed();
    if (threadShouldExit())
        return;

    // The engine lock is taken once per universe and once more for the patches, so that the audio
    // thread never waits for the whole frame.
    const float grandMaster = arrays.grandMaster.load();
    for (int u = 0; u < arrays.numUniverses(); ++u)
    {
        const int begin = u * DmxChannelArrays::channelsPerUniverse;
        const int end = begin + DmxChannelArrays::channelsPerUniverse;
        const MeteredLock::ScopedHold sl (arrays.engineLock);
        std::copy (arrays.values.begin() + begin, arrays.values.begin() + end, frame.begin() + begin);
        dmxframe::applyChannelSteps (frame.data(), arrays, grandMaster, pipelineState, begin, end);
    }

    int64_t t0 = 0;
    bool frozen = false;
    {
        const MeteredLock::ScopedHold sl (arrays.engineLock);
        // A patch may take its source from another universe, so the whole frame must have had its
        // channel steps first.
        dmxframe::applySoftPatches (frame.data(), arrays, pipelineState);

        frozen = outputFrozen;
        if (! frozen)
        {
            t0 = clock->microseconds();
            // Each selected universe overwrites the one before, so the highest wins: mask 5 copies
            // universe 0, then 2, and 2 is sent.
            const int mask = usbUniverseMask;
            for (int u = 0; u < arrays.numUniverses(); ++u)
                if ((mask & 0xffff & (1 << u)) != 0)
                    std::copy_n (frame.begin() + u * DmxChannelArrays::channelsPerUniverse,
                                 DmxChannelArrays::channelsPerUniverse, usbChannels.begin());
        }
    }

    if (frozen)
    {
        clock->sleepMicroseconds (passMs * 1000);
        return;
    }

    writeUsb();
    sendArtnet();
    const int64_t t1 = clock->microseconds();

    // A pass of 12 ms waits 28. One of 37 ms would leave 3, so it waits 23 instead; from 60 ms on
    // there is no wait.
    double wait = passMs - (double) (t1 - t0) * 0.001;
    if (wait < 5)
        wait += 20;
    if (wait > 0)
        clock->sleepMicroseconds ((int64_t) (wait * 1000));
}

void DmxHandler::writeUsb()
{
    if (device == nullptr || ! device->isOpen())
    {
        writeFailed = true;
        return;
    }

    uint32_t status = 0, written = 0;
    uint32_t length = 0;
    if (openDmxMode)
    {
        const auto f = dmxframe::buildOpenDmxFrame (usbChannels.data());
        device->setBreakOn();
        device->setBreakOff();
        length = (uint32_t) f.size();
        status = device->FtWrite (f.data(), length, written);
    }
    else
    {
        const auto m = ProWidget::sendDmxMessage (usbChannels.data());
        length = (uint32_t) m.size();
        status = device->FtWrite (m.data(), length, written);
    }

    // A short write counts as failed too. Only the change from working to failed is reported,
    // which is why writeFailed is updated after the comparison.
    const bool failed = ! (status == 0 && written == length);
    if (failed && ! writeFailed)
        feedbackToUI (status == DmxDevice::writeTimedOut ? "Timeout:USB write timed out" : "Timeout:USB write failed");
    // A box that takes no more bytes would make every pass wait out the deadline: it is closed, and
    // the reconnect check opens it again once it answers.
    if (status == DmxDevice::writeTimedOut)
        device->KillDriver();
    writeFailed = failed;
}

void DmxHandler::sendArtnet()
{
    const juce::ScopedLock sl (outputsLock);
    bool sent = false;
    // The call stands left of ||, so a sender that succeeded does not keep the later ones from
    // sending.
    for (auto& sender : artnetSenders)
        sent = sender->sendUniverses (frame.data(), arrays.numUniverses(), packet.data()) || sent;
    artnetSent = sent;
}
