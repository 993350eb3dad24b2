#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ports/lpt_kind.h"
#include "ports/port_availability.h"
#include "ports/port_io.h"
#include "ports/port_scan.h"

namespace kld {

class Ieee1284Library;
class ParallelPorts;

// The parallel ports that `library` lists, found by base address; it must outlive them.
std::unique_ptr<ParallelPorts> Ieee1284Ports(Ieee1284Library& library);

// The parallel ports the system lists, never the library's guesses at legacy addresses;
// `note` says why the list could not be read.
std::vector<OfferedPort> ScanParallelPorts(Ieee1284Library& library, std::string& note);

// Real parallel ports through libieee1284. The port at the selected base address is found
// in the library's port list (never one the library only guesses through /dev/port: a probe
// and an access take it as absent alike), opened and claimed at its first use, and released when
// this object goes (or at Release, or when another base is selected and used). Writes go to the
// data register; a read returns the status register as a PC reads it, bit 5 the level of
// pin 12. A port that is missing or refused, or that goes away during the run (found at
// the latest at the Flush after each frame), throws PortError naming it, the reason and
// the fix.
class Ieee1284Port final : public PortIo {
public:
    Ieee1284Port();
    // Through another library than the installed one (tests); it must outlive the port.
    explicit Ieee1284Port(Ieee1284Library& library);
    // One port the system lists, by device file or base address, driven for the whole run
    // whatever base is selected; its errors list the ports the system has. Opens the port
    // at once and throws PortError when it cannot. A base address the system does not list
    // is driven only with unlisted=yes, for root (PortTextError for anyone else), and only
    // where the library reaches it (its guesses at the legacy addresses).
    explicit Ieee1284Port(const LptDevice& fixed);
    Ieee1284Port(const LptDevice& fixed, Ieee1284Library& library);
    ~Ieee1284Port() override;
    Ieee1284Port(const Ieee1284Port&) = delete;
    Ieee1284Port& operator=(const Ieee1284Port&) = delete;

    // The port the next access opens: LPT1 (378h) until another is selected.
    void SelectBase(std::uint16_t base);
    void Write(std::uint8_t lines) override;
    std::uint8_t Read() override;
    void Flush() override;
    // The selected port's data and control registers as a PC reads them.
    std::uint8_t ReadDataRegister();
    std::uint8_t ReadControlRegister();
    // Gives the open port back to the system; the next access opens it again.
    void Release();

    // Whether the port at this base address exists and can be opened and claimed.
    static PortAvailability Probe(std::uint16_t baseAddress);
    static PortAvailability Probe(std::uint16_t baseAddress, Ieee1284Library& library);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kld
