#pragma once

#include <string>
#include <vector>

// The serial devices of FTDI-based USB interfaces: every tty whose device is bound to the kernel's
// ftdi_sio driver or sits on a USB device with FTDI's vendor id 0403. Other serial ports of the
// machine are never listed. Paths are devDir + "/" + tty name, in natural name order
// (ttyUSB2 before ttyUSB10).
std::vector<std::string> findFtdiSerialDevices (const std::string& ttyClassDir = "/sys/class/tty",
                                                const std::string& devDir = "/dev");
