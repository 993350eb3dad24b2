#pragma once

#include <cstdint>

#include "ports/port_io.h"

namespace kld {

// Parallel ports on Windows through the port-I/O library dlportio.dll, loaded when the
// port is made. Writes and reads go to the I/O address as given: the caller names the
// data register (base) or the status register (base + 1).
class WindowsDllPort final : public PortIo {
public:
    // Throws PortError naming the library or function that is missing and the fix.
    WindowsDllPort();
    ~WindowsDllPort() override;
    WindowsDllPort(const WindowsDllPort&) = delete;
    WindowsDllPort& operator=(const WindowsDllPort&) = delete;

    void Write(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t Read(std::uint16_t address) override;

private:
    // The library's own signatures: ULONG port, UCHAR value, USHORT result.
    using WritePortUchar = void(__stdcall*)(unsigned long port, unsigned char value);
    using ReadPortUshort = unsigned short(__stdcall*)(unsigned long port);

    void* library_ = nullptr;
    WritePortUchar write_ = nullptr;
    ReadPortUshort read_ = nullptr;
};

}  // namespace kld
