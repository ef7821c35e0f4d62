/*
 * Builds a throwaway sysfs tree and checks which entries findFtdiSerialDevices picks from it, and
 * in what order. The fixture makes an empty class/tty folder for each test and removes the whole
 * tree afterwards; tests fill it through addUsbTty, or through addTty for entries off the USB bus.
 * The search gets the tree's path and the /dev prefix as arguments, so the listed names need not
 * exist on the machine.
 */
#include "platform/FtdiSerialDevices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// A small copy of the kernel's sysfs layout: /sys/class/tty/<name>/device points at the port
// device, whose driver link names the serial driver; the USB device above carries idVendor.
class FakeSysfs : public ::testing::Test
{
protected:
    // The process id keeps test processes that run side by side out of each other's tree.
    fs::path root = fs::temp_directory_path() / ("pellaro-sysfs-" + std::to_string (getpid()));

    void SetUp() override { fs::create_directories (root / "class/tty"); }
    void TearDown() override { fs::remove_all (root); }

    void addUsbTty (const std::string& name, const std::string& usbDevice, const std::string& vendor,
                    const std::string& driver)
    {
        const fs::path usb = root / "devices/pci0000:00/usb1" / usbDevice;
        // For ttyUSB10 on 1-4 this gives usb1/1-4/1-4:1.0/ttyUSB10, so idVendor lies two levels
        // above the port.
        const fs::path port = usb / (usbDevice + ":1.0") / name;
        fs::create_directories (port);
        std::ofstream (usb / "idVendor") << vendor << "\n";
        fs::create_directories (root / "bus/usb-serial/drivers" / driver);
        fs::create_directory_symlink (root / "bus/usb-serial/drivers" / driver, port / "driver");
        addTty (name, port);
    }

    void addTty (const std::string& name, const fs::path& device)
    {
        fs::create_directories (root / "class/tty" / name);
        // An empty path leaves the entry without a device link, as for tty1.
        if (! device.empty())
            fs::create_directory_symlink (device, root / "class/tty" / name / "device");
    }
};
}

TEST_F (FakeSysfs, ListsOnlyTheSerialDevicesOfFtdiInterfacesInNaturalOrder)
{
    // Either sign is enough: ttyUSB0 counts by its vendor id, ttyUSB4 by its driver. Natural order
    // compares the numbers, so ttyUSB10 comes last, where plain text order would put it before
    // ttyUSB2.
    addUsbTty ("ttyUSB10", "1-4", "0403", "ftdi_sio");
    addUsbTty ("ttyUSB2", "1-1", "0403", "ftdi_sio");
    addUsbTty ("ttyUSB3", "1-2", "1a86", "ch341-uart");     // another USB-serial chip
    addUsbTty ("ttyUSB0", "1-3", "0403", "usbserial_generic"); // FTDI vendor id, other driver
    addUsbTty ("ttyUSB4", "1-5", "1209", "ftdi_sio");       // FTDI chip under another vendor id
    addUsbTty ("ttyACM0", "1-6", "2341", "cdc_acm");

    // This port has a device folder but neither a driver link nor an idVendor above it.
    fs::create_directories (root / "devices/platform/serial8250/tty/ttyS0");
    addTty ("ttyS0", root / "devices/platform/serial8250/tty/ttyS0");
    addTty ("tty1", {});

    const std::vector<std::string> expected { "/dev/ttyUSB0", "/dev/ttyUSB2", "/dev/ttyUSB4", "/dev/ttyUSB10" };
    EXPECT_EQ (findFtdiSerialDevices ((root / "class/tty").string(), "/dev"), expected);
}

TEST_F (FakeSysfs, NoSysfsMeansNoDevices)
{
    // First a folder that is missing, then the empty one from SetUp.
    EXPECT_TRUE (findFtdiSerialDevices ((root / "missing").string(), "/dev").empty());
    EXPECT_TRUE (findFtdiSerialDevices ((root / "class/tty").string(), "/dev").empty());
}
