#pragma once

#include "framework/graph/ADspModule.h"
#include "framework/graph/HostSidechainInput.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class EnumParam;
class Sidechain;

// One of the six process-wide cables (A to F) that carry audio between Sidechain modules which have
// no wire between them. One sender writes into the rings; each receiver reads them from the read
// position and fill count of its slot (its place in `receivers`).
//
// Registration (attach, detach, flush) takes no lock: it happens on the audio thread of the one
// graph that holds sidechain modules. The mutex guards only a transfer of samples.
class SidechainCable
{
public:
    static constexpr uint32_t kCapacity = 20000;
    static constexpr int kSlots = 6;
    static constexpr int kCount = 6;

    SidechainCable();

    // Zeroes both rings and restarts the write position and every slot.
    void flush();
    // Appends m as a receiver (with a flush) unless it is one already; false when every slot is taken.
    bool attachReceiver (Sidechain* m);
    // Makes m the sender (with a flush); false while another module sends.
    bool attachSender (Sidechain* m);
    // Each removes m from its role with a flush; nothing when m does not hold that role.
    void detachReceiver (Sidechain* m);
    void detachSender (Sidechain* m);
    // m's slot, or -1 when m is not a receiver.
    int slotOf (const Sidechain* m) const;

    // The sender's n samples (right null for a mono sender); every receiver's count grows by n, up
    // to the capacity, at which its read position follows the write position.
    void write (const float* left, const float* right, int n);
    // n samples of slot's receiver (right null for a mono receiver); false, with nothing read,
    // while fewer than n are waiting.
    bool read (int slot, float* left, float* right, int n);

    // The six cables exist while a Sidechain exists; this tells every one the host's block size.
    static void tellHostBlockSize (int n);

    Sidechain* sender = nullptr;
    std::vector<Sidechain*> receivers; // room for kSlots from the start: attaching never allocates
    uint32_t capacity = kCapacity;
    std::unique_ptr<float[]> leftRing, rightRing;
    uint32_t writePosition = 0;
    std::array<uint32_t, kSlots> readPositions {};
    std::array<int32_t, kSlots> fillCounts {};
    std::mutex mutex;
    // The host's block size, written by the audio processor at the start of every block in the two-
    // and four-channel layouts.
    int32_t hostBlockSize = 100000;
    bool hostBlockSizeSet = false;
};

// Cables A..F, created together by the first Sidechain and freed together with the last.
extern SidechainCable* theCables[SidechainCable::kCount];
extern int32_t numSidechainInstances;

// Sends its input into one of the six cables ("SEND": the input also leaves at "Bypass") or puts out
// what a cable carries ("RECEIVE": the cable at "Chain", the input at "Signal"). Without a working
// cable the input leaves at "Bypass". With "Direct SC" on, the module puts its input out at
// "Chain"; the audio processor feeds the root's first Sidechain the host's sidechain input that way.
// Mono (id 147) and stereo (id 148) forms.
class Sidechain : public ADspModule, public HostSidechainInput
{
public:
    static constexpr int32_t kMonoId = 147;
    static constexpr int32_t kStereoId = 148;

    Sidechain (int32_t id, const juce::String& name, double sampleRate, bool stereo, CompoundModule* parent);
    ~Sidechain() override;

    void inputSleeping (ADspConnectable* input, bool sleeping) override;
    void reset() override;
    void updateParams (int n) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);
    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);
    // Announces each output's awake state to what it feeds when the state changed.
    void sendSleepEvents();

    // The audio processor's direct feed of one sub-block of the host's sidechain (the mono form takes
    // left only): it always reaches "Chain", and the block that arrives at "In" after it in the same
    // sub-block is ignored.
    void feedDirect (float* left, float* right, int n);

    bool takesHostSidechain() const override { return directSc; }
    void feedHostSidechain (float* left, float* right, int n) override { feedDirect (left, right, n); }

    const bool stereo;
    bool directFed = false;
    bool receiveMode = false;
    int32_t channel = -1;
    bool attachPending = false;
    bool inputAsleep = false;
    bool power = false;
    bool directSc = false;
    int32_t signalAwake = -1, chainAwake = -1, bypassAwake = -1;

private:
    enum class Route
    {
        direct,
        bypass,
        receive,
        send
    };
    enum Output
    {
        chainOut,
        signalOut,
        bypassOut
    };

    SidechainCable* cable() const;
    Route route() const;
    bool attach();
    void detach();
    uint32_t run (float* left, float* right, int n, uint32_t latency, bool flag);
    uint32_t receive (float* left, float* right, int n, uint32_t latency, bool flag);
    uint32_t pushTo (Output o, float* left, float* right, int n, bool flag);
    void announce (Output o, int32_t& stored, int32_t state);

    std::array<OutputPinM*, 3> monoOuts {};
    std::array<OutputPinS*, 3> stereoOuts {};
    EnumParam* modeParam;
    EnumParam* channelParam;
    EnumParam* powerParam;
    EnumParam* directParam;
};
