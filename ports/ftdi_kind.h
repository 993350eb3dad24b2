#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ports/port_io.h"
#include "ports/port_kinds.h"

namespace kld {

// Which FTDI chip, and which of its channels, drives the chain.
struct FtdiSelection {
    enum class By { First, Serial, VidPid };
    By by = By::First;
    std::string serial;  // By::Serial
    int vendor = 0;      // By::VidPid
    int product = 0;
    // By::VidPid: counts the bit-bang channels of the chips with that VID:PID in the
    // order the system lists them, so 1 is channel B of a first FT2232H, or the second
    // single-channel chip. By::Serial: the channel of that chip, 0 for A.
    unsigned index = 0;
};

// "ftdi", "ftdi:SERIAL", "ftdi:VID:PID[:INDEX]" and their key forms: an FTDI USB chip in
// synchronous bit-bang mode, for the whole run.
const PortKind& FtdiKind();

// The chip an ftdi text names; refuses a bad one through PortText::Malformed.
FtdiSelection ParseFtdiSelection(const PortText& text);
// The --port text that names `selection`: "ftdi:A50285BI", "ftdi:0403:6010:1".
std::string FtdiSelectionText(const FtdiSelection& selection);
// A USB id as "0403:6014".
std::string UsbId(int vendor, int product);

// Opens the chip; throws PortError naming it, the reason and the fix. Each build has its own.
std::unique_ptr<PortIo> OpenFtdi(const FtdiSelection& selection);
// Each channel of each FTDI chip connected; `note` says why they could not be listed.
std::vector<OfferedPort> ListFtdi(std::string& note);

}  // namespace kld
