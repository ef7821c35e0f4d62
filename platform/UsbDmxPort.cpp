/*
 * Connects the port source to the real machine: serial paths come from the sysfs search and open
 * as SerialPort, while device indexes are counted and opened through the FTDI layer.
 */
#include "platform/UsbDmxPort.h"

#include "platform/FtdiPort.h"
#include "platform/FtdiSerialDevices.h"
#include "platform/SerialPort.h"

std::vector<std::string> SystemUsbDmxPorts::serialDevices() { return findFtdiSerialDevices(); }
std::unique_ptr<UsbDmxPort> SystemUsbDmxPorts::openSerial (const std::string& path) { return SerialPort::open (path); }
FT_STATUS SystemUsbDmxPorts::ftdiDeviceCount (uint32_t& count) { return FT_ListDevices (&count, ftListNumberOnly); }
std::unique_ptr<UsbDmxPort> SystemUsbDmxPorts::openFtdi (int index) { return FtdiPort::open (index); }
