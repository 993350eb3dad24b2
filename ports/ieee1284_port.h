#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ports/port_io.h"
#include "ports/port_probe.h"
#include "ports/port_scan.h"
#include "ports/port_spec.h"

namespace kld {

class Ieee1284Library;
class ParallelPorts;

// The parallel ports that `library` lists, found by base address; it must outlive them.
std::unique_ptr<ParallelPorts> Ieee1284Ports(Ieee1284Library& library);

// The parallel ports the system lists, never the library's guesses at legacy addresses;
// `note` says why the list could not be read.
std::vector<OfferedPort> ScanParallelPorts(Ieee1284Library& library, std::string& note);

// Real parallel ports through libieee1284. The port whose base address is the one
// written to is found in the library's port list, opened and claimed at its first use,
// and released when this object goes (or at Release). Writes go to the data register;
// a read of base + 1 returns the status register as a PC reads it, bit 5 the level of
// pin 12. A read of the open port's base returns its data register, of base + 2 its
// control register; any other read is taken as a status read of the port at address - 1.
// A port that is missing or refused throws PortError naming it, the reason and the fix.
class Ieee1284Port final : public PortIo {
public:
    Ieee1284Port();
    // Through another library than the installed one (tests); it must outlive the port.
    explicit Ieee1284Port(Ieee1284Library& library);
    // One port the system lists, by device file or base address, driven for the whole run
    // whatever address is written to; its errors list the ports the system has. Opens the
    // port at once and throws PortError when it cannot.
    explicit Ieee1284Port(const LptSelection& fixed);
    Ieee1284Port(const LptSelection& fixed, Ieee1284Library& library);
    ~Ieee1284Port() override;
    Ieee1284Port(const Ieee1284Port&) = delete;
    Ieee1284Port& operator=(const Ieee1284Port&) = delete;

    void Write(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t Read(std::uint16_t address) override;
    // Gives the open port back to the system; the next access opens it again.
    void Release();

    // Whether the port at this base address exists and can be opened and claimed.
    static PortProbe Probe(std::uint16_t baseAddress);
    static PortProbe Probe(std::uint16_t baseAddress, Ieee1284Library& library);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kld
