/*
 * Walks the tty class directory, resolves each entry's device link and keeps the names that the
 * bound driver or the USB vendor id ties to FTDI. The names are sorted before the device directory
 * is put in front of them. A class directory that cannot be opened gives an empty list.
 */
#include "platform/FtdiSerialDevices.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace fs = std::filesystem;

namespace
{
constexpr const char* ftdiDriver = "ftdi_sio";
constexpr const char* ftdiVendorId = "0403";
constexpr int usbDeviceSearchDepth = 4;

std::string firstLine (const fs::path& file)
{
    std::ifstream in (file);
    std::string line;
    std::getline (in, line);
    return line;
}

bool isFtdiDevice (const fs::path& device)
{
    std::error_code ec;
    const fs::path driver = fs::read_symlink (device / "driver", ec);
    if (! ec && driver.filename() == ftdiDriver)
        return true;

    // The tty's device is a port below a USB interface below the USB device with the vendor id.
    fs::path dir = device;
    // Looks at the device itself and up to three parents. For .../1-2/1-2:1.0/ttyUSB0 the third
    // look finds idVendor in 1-2. The first one found decides, so a hub further up has no say.
    for (int level = 0; level < usbDeviceSearchDepth && dir.has_relative_path(); ++level, dir = dir.parent_path())
        if (fs::exists (dir / "idVendor", ec))
            return firstLine (dir / "idVendor") == ftdiVendorId;
    return false;
}

// Orders "ttyUSB2" before "ttyUSB10": equal text prefixes, then the trailing numbers.
bool naturalLess (const std::string& a, const std::string& b)
{
    auto split = [] (const std::string& s) {
        size_t digits = s.size();
        while (digits > 0 && std::isdigit ((unsigned char) s[digits - 1]))
            --digits;
        const std::string number = s.substr (digits);
        // Comparing the digit count before the digits gives number order without a conversion that
        // could overflow: "2" has one digit, "10" has two.
        return std::make_tuple (s.substr (0, digits), number.size(), number);
    };
    return split (a) < split (b);
}
}

std::vector<std::string> findFtdiSerialDevices (const std::string& ttyClassDir, const std::string& devDir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator (ttyClassDir, ec))
    {
        std::error_code deviceError;
        // A tty without a device link makes canonical fail and is skipped.
        const fs::path device = fs::canonical (entry.path() / "device", deviceError);
        if (! deviceError && isFtdiDevice (device))
            names.push_back (entry.path().filename().string());
    }

    std::sort (names.begin(), names.end(), naturalLess);

    std::vector<std::string> paths;
    for (const std::string& name : names)
        paths.push_back (devDir + "/" + name);
    return paths;
}
