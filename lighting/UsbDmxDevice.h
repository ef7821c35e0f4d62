#pragma once

#include "lighting/DmxDevice.h"
#include "lighting/DmxDriverServices.h"
#include "lighting/ProWidgetProtocol.h"
#include "platform/UsbDmxPort.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The USB DMX interface on this machine. A search tries the serial devices of FTDI-based
// interfaces first and, when there are none, the devices the FTDI layer lists; each candidate is
// opened, left to settle, probed with the Pro-widget parameter request (or, for open-DMX boxes,
// switched to DMX line timing) and identified by its serial number.
class UsbDmxDevice final : public DmxDevice
{
public:
    // The machine's interfaces and the host's clock.
    UsbDmxDevice();
    // The waits of a search go to clock, whose interrupt ends them when a stop is requested.
    UsbDmxDevice (std::unique_ptr<UsbDmxPortSource> ports, std::unique_ptr<DmxClock> clock);
    ~UsbDmxDevice() override;

    uint32_t InitDriver (bool openDmxMode, uint32_t requestedSerial) override;
    void KillDriver() override;
    bool isOpen() const override;
    uint32_t FtWrite (const uint8_t* data, uint32_t length, uint32_t& written) override;
    void setBreakOn() override;
    void setBreakOff() override;
    int16_t ReceiveData (uint16_t label, uint8_t* buffer, uint32_t count) override;
    void requestStop() override;

    // The serial number of the interface identified last (0 when the last candidate gave none).
    uint32_t serialNumber() const;
    // The kind of candidates of the last search: true = serial devices, false = FTDI list.
    bool usingSerialDevices() const;

private:
    size_t listCandidates();
    // Opens, settles, probes and identifies one candidate. Returns the serial number to report
    // with the device left open, or 0 with the device closed.
    uint32_t tryCandidate (int index, bool openDmxMode, uint32_t requestedSerial);
    bool openCandidate (int index);
    bool settle();
    // One attempt's receive reset; false when a call fails or a stop was requested.
    bool resetReceiving (int stepMs);
    // The probe's reply, then the serial number; 0 when either never comes.
    uint32_t identify();
    bool awaitReply (uint8_t label, uint32_t count, int tries, bool waitBeforeFirst, uint8_t* payload);
    bool writeMessage (const std::vector<uint8_t>& message);
    // Sleeps; false once a stop was requested.
    bool pause (int ms);
    // Calls fn on the open port under the lock; ftInvalidHandle when nothing is open.
    template <typename Fn>
    FT_STATUS withPort (Fn&& fn);

    std::unique_ptr<UsbDmxPortSource> ports;
    std::unique_ptr<DmxClock> clock;
    std::atomic<bool> stopRequested { false };

    // Guards everything below and every call on the port; never held while waiting.
    mutable std::recursive_mutex deviceLock;
    std::unique_ptr<UsbDmxPort> port;
    uint32_t sn = 0;
    bool usingComDriver = false;
    std::vector<std::string> serialPaths;
    ProWidget::ReplyParser replies;
    std::vector<uint8_t> readBuffer;
};

