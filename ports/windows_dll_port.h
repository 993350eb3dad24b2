#pragma once

#include <cstdint>

#include "ports/port_io.h"
#include "protocol/wire.h"

namespace kld {

// Parallel ports on Windows through the port-I/O library dlportio.dll, loaded when the
// port is made. Writes go to the data register at the selected base address, reads to the
// status register above it.
class WindowsDllPort final : public PortIo {
public:
    // Throws PortError naming the library or function that is missing and the fix.
    WindowsDllPort();
    ~WindowsDllPort() override;
    WindowsDllPort(const WindowsDllPort&) = delete;
    WindowsDllPort& operator=(const WindowsDllPort&) = delete;

    // LPT1 (378h) until another is selected.
    void SelectBase(std::uint16_t base) { base_ = base; }
    void Write(std::uint8_t lines) override;
    std::uint8_t Read() override;

private:
    // The library's own signatures: ULONG port, UCHAR value, USHORT result.
    using WritePortUchar = void(__stdcall*)(unsigned long port, unsigned char value);
    using ReadPortUshort = unsigned short(__stdcall*)(unsigned long port);

    void* library_ = nullptr;
    WritePortUchar write_ = nullptr;
    ReadPortUshort read_ = nullptr;
    std::uint16_t base_ = wire::kLpt1Base;
};

}  // namespace kld
