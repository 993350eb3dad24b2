#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include "port_io.h"

namespace kld {

// Passes every access on to an inner port and records it in a Value Change Dump file
// (1 ns timescale, times from a monotonic clock): one-bit signals CLK, LOAD_CS, DIN and
// DOUT. DOUT comes from the probe after each write when there is one (simulated chain),
// otherwise from each status read (real port).
class VcdCapture final : public PortIo {
public:
    // Throws std::runtime_error naming the file and the reason when it cannot be created.
    VcdCapture(PortIo& inner, const std::string& path, const DoutProbe* probe = nullptr);
    ~VcdCapture() override;
    VcdCapture(const VcdCapture&) = delete;
    VcdCapture& operator=(const VcdCapture&) = delete;

    void Write(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t Read(std::uint16_t address) override;

    // Writes out everything recorded so far and closes the file; later accesses still
    // reach the inner port but are no longer recorded. Safe to call more than once.
    void Close();

private:
    PortIo& inner_;
    const DoutProbe* probe_;
    std::ofstream out_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace kld
