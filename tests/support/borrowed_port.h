#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "bench_core/bench_options.h"
#include "ports/port_io.h"
#include "ports/port_request.h"

namespace kld::testing {

// Passes every operation of the seam on to a port a test owns.
class BorrowedPort final : public PortIo {
public:
    explicit BorrowedPort(PortIo& port) : port_(port) {}
    void Write(std::uint8_t lines) override { port_.Write(lines); }
    std::uint8_t Read() override { return port_.Read(); }
    void SetPaced(bool paced) override { port_.SetPaced(paced); }
    void Flush() override { port_.Flush(); }
    void SampleDout(std::vector<bool>& levels) override { port_.SampleDout(levels); }
    void CompleteSamples(std::vector<bool>& levels) override { port_.CompleteSamples(levels); }

private:
    PortIo& port_;
};

// The test's own port as the adapter a bench drives for the whole run, as --port names one.
inline AdapterRequest BorrowedAdapter(PortIo& port) {
    return {"the test's port", [&port] { return std::make_unique<BorrowedPort>(port); }};
}

// A bench's options that drive the test's own port.
inline BenchOptions OnBorrowedPort(PortIo& port) {
    BenchOptions options;
    options.port.adapter = BorrowedAdapter(port);
    return options;
}

}  // namespace kld::testing
