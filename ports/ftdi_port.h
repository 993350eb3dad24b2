#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ports/ftdi_kind.h"
#include "ports/port_io.h"
#include "ports/port_scan.h"

namespace kld {

class FtdiLibrary;

// Each channel of each FTDI chip connected, as --port names it: by serial where it can be
// read, else by USB id and index. `note` says why the USB devices could not be listed.
std::vector<OfferedPort> ScanFtdi(FtdiLibrary& library, std::string& note);

// An FTDI chip in synchronous bit-bang mode through libftdi1, wired as the parallel port
// is: D0 CLK, D1 LOAD/CS and D2 DIN are outputs, D5 carries DOUT back. Every write goes to
// the data lines whatever its address; every read returns the status register with bit 5
// DOUT and the other bits 0.
//
// A USB round trip costs far more than a line change, so consecutive writes are collected
// and sent in one transfer: at a flush (the link's end of a frame), before a status read
// (whose DOUT comes from the samples the chip returns), and, when paced, at every write,
// each of which must reach the wire in its own tick.
class FtdiPort final : public PortIo {
public:
    // Opens the chip at once. Throws PortError naming the adapter, the reason and the fix.
    explicit FtdiPort(const FtdiSelection& selection);
    // Through another library than the system's (tests); the library must outlive the port.
    FtdiPort(const FtdiSelection& selection, FtdiLibrary& library);
    // Sends what is still collected; a failure then can no longer be reported.
    ~FtdiPort() override;
    FtdiPort(const FtdiPort&) = delete;
    FtdiPort& operator=(const FtdiPort&) = delete;

    // Throws PortError when the chip cannot be reached: a chip that was pulled out is
    // closed, and the next access tries to open it again.
    void Write(std::uint8_t lines) override;
    std::uint8_t Read() override;
    void SetPaced(bool paced) override;
    void Flush() override;
    // The samples come back with the writes they follow, in one transfer per stream.
    void SampleDout(std::vector<bool>& levels) override;
    void CompleteSamples(std::vector<bool>& levels) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kld
