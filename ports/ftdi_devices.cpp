/*
 * Lists the connected FTDI chips as ports the user can pick, one entry per channel, each with the
 * text that selects it and a description. ScanFtdi takes the library as a parameter, so it can run
 * on a substitute; ListFtdi gives it the system's own. When the listing fails the result is empty
 * and note says why; otherwise note is left as it was.
 */
#include "ports/ftdi_devices.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ports/ftdi_kind.h"
#include "ports/ftdi_port.h"
#include "ports/port_message.h"

namespace kld {

unsigned Channels(const FtdiDevice& device) {
    switch (device.product) {
        case 0x6010:
            return 2;
        case 0x6011:
            return 4;
        // Also covers product 0, which stands when the descriptor could not be read.
        default:
            return 1;
    }
}

std::string DeviceText(const FtdiDevice& device) {
    std::string text = device.description.empty() ? "FTDI chip" : device.description;
    text += " (" + UsbId(device.vendor, device.product);
    text += device.serial.empty() ? ", serial unreadable" : ", serial " + device.serial;
    text += ", USB bus " + std::to_string(device.bus) + " device " +
            std::to_string(device.address) + ")";
    return text;
}

std::vector<OfferedPort> ScanFtdi(FtdiLibrary& library, std::string& note) {
    ftdi_context* context = library.New();
    if (context == nullptr) {
        note = "the FTDI chips could not be listed: libftdi could not start (out of memory)";
        return {};
    }
    std::vector<FtdiDevice> devices;
    const int listed = library.FindAll(*context, 0, 0, devices);
    // Freed before the result is checked, so the error return leaks nothing; devices holds its own
    // copies.
    library.Free(context);
    if (listed < 0) {
        note = "the FTDI chips could not be listed (libftdi error " + std::to_string(listed) +
               "); " + std::string(kUdevRuleFix);
        return {};
    }
    std::vector<OfferedPort> offered;
    std::vector<std::pair<std::string, unsigned>> indexes;  // channels so far per USB id
    for (const FtdiDevice& device : devices) {
        const std::string id = UsbId(device.vendor, device.product);
        auto counted = std::find_if(indexes.begin(), indexes.end(),
                                    [&id](const auto& entry) { return entry.first == id; });
        if (counted == indexes.end()) {
            // The insertion invalidates the old end iterator, so the one it returns is taken.
            counted = indexes.insert(indexes.end(), {id, 0u});
        }
        // The count also grows for chips offered by serial, since an index counts all channels
        // with that USB id. With two 0403:6010 chips, the second without a serial, that one gets 2
        // and 3.
        for (unsigned channel = 0; channel < Channels(device); ++channel, ++counted->second) {
            // By serial where it can be read, else by USB id and the channel's count.
            FtdiSelection selection{FtdiSelection::By::Serial, device.serial, 0, 0, channel};
            if (device.serial.empty()) {
                selection = {FtdiSelection::By::VidPid, "", device.vendor, device.product,
                             counted->second};
            }
            offered.push_back({FtdiSelectionText(selection), DeviceText(device) + ", channel " +
                                                                 static_cast<char>('A' + channel)});
        }
    }
    return offered;
}

std::vector<OfferedPort> ListFtdi(std::string& note) {
    return ScanFtdi(FtdiLibrary::System(), note);
}

}  // namespace kld
