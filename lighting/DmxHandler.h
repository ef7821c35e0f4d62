#pragma once

#include "lighting/ArtNet.h"
#include "lighting/DmxChannelArrays.h"
#include "lighting/DmxDevice.h"
#include "lighting/DmxDriverServices.h"
#include "lighting/DmxFramePipeline.h"

#include <atomic>
#include <memory>
#include <vector>

// What a driver reaches outside itself.
struct DmxDriverDependencies
{
    DmxChannelArrays* arrays = nullptr;             // not owned; outlives the driver
    std::unique_ptr<DmxClock> clock;
    std::unique_ptr<DmxDevice> device;              // null: no USB layer, every USB write fails
    ArtnetComms::SenderFactory makeSender;
    int artnetPort = artnet::port;

    // The shared channel state, the host clock, the machine's USB DMX interface and UDP sockets.
    static DmxDriverDependencies system();
};

// The DMX output driver: one process-wide object owning the output thread, the Art-Net senders, the
// USB output settings and the last status text. Every 40 ms (after a 3 s start delay) the thread
// copies the channel values of the configured universes, applies the output processing, writes one
// frame of the universe chosen for USB and sends an ArtDmx packet per selected universe of each
// Art-Net output. After a failed USB write it reopens the interface every 75th pass.
class DmxHandler : public juce::Thread
{
public:
    using DependencyFactory = std::function<DmxDriverDependencies()>;

    explicit DmxHandler (DmxDriverDependencies dependencies);
    // Stops the thread (a device search in progress ends early), deletes the senders and closes the
    // USB device.
    ~DmxHandler() override;

    // The driver, created and started on first use with the dependencies of the factory (system()
    // when none is set). Safe from any thread; never makes two drivers.
    static DmxHandler* instance();
    // The driver if one exists, without creating one or taking a lock (message thread: the driver
    // is deleted there).
    static DmxHandler* running();
    // Takes one reference.
    static void addReference();
    // Releases one reference; when the count was 1 or less the driver is deleted.
    static void kill();
    static int referenceCount();
    // Deletes the driver and keeps every reference: the next instance() makes a new one (the USB
    // interface reopened in another mode).
    static void recreate();
    // The dependencies of the next driver that instance() creates; an empty function restores system().
    static void setDependencyFactory (DependencyFactory factory);

    // The thread body; returns after the exit request, within one pass.
    void run() override;

    // Stores the status text, stamped with its place in the order of status texts, and hands it to
    // the listener, if one is registered. Any thread.
    void feedbackToUI (const juce::String& text);
    juce::String getStatusText() const;
    // Registers the editor's status sink (null unregisters); it gets the last text at once.
    void setStatusListener (DmxStatusListener* listener);

    void addPatch (int from, int to);
    void clearPatches();

    // Rebuilds the Art-Net senders and takes over the USB settings from the output list; with
    // several USB outputs the last one wins, with none the USB settings stay as they were.
    void initialiseComms (const std::vector<DmxOut>& outputs);

    DmxChannelArrays& channelArrays() noexcept { return arrays; }

    std::atomic<bool> writeFailed { false };       // last USB write failed or no device is open
    std::atomic<bool> artnetSent { false };        // the last pass sent an Art-Net packet
    std::atomic<bool> outputHeld { false };        // start-up hold: the engine writes no values
    std::atomic<uint32_t> connectedSerial { 0 };   // result of the last device search
    std::atomic<bool> outputFrozen { false };      // nothing is sent while set
    // The engine gave its show up to another instance: nothing is sent any more, and the USB
    // interface is closed and never opened again by this driver.
    std::atomic<bool> outputStopped { false };
    std::atomic<int> usbUniverseMask { 1 };        // the highest selected universe goes to USB
    std::atomic<uint32_t> hwSerial { 0 };          // requested interface serial; 0 = any
    std::atomic<bool> openDmxMode { false };

private:
    static constexpr int passMs = 40;
    static constexpr int reconnectEvery = 75;

    void reconnectIfFailed();
    void runPass();
    void writeUsb();
    void sendArtnet();

    DmxChannelArrays& arrays;
    std::unique_ptr<DmxClock> clock;
    std::unique_ptr<DmxDevice> device;
    ArtnetComms::SenderFactory makeSender;
    int artnetPort;

    juce::String statusText;                       // under arrays.engineLock
    std::uint64_t statusSentAs = 0;                // under arrays.engineLock
    DmxStatusListener* statusListener = nullptr;   // under arrays.engineLock

    juce::CriticalSection outputsLock;             // guards artnetSenders
    std::vector<std::unique_ptr<ArtnetComms>> artnetSenders;

    // The driver thread's own buffers.
    int passesSinceCheck = 0;
    std::vector<uint8_t> frame;
    dmxframe::PipelineState pipelineState;
    std::vector<uint8_t> usbChannels;
    std::vector<uint8_t> packet;

    JUCE_DECLARE_NON_COPYABLE (DmxHandler)
};
