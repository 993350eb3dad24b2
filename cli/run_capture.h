#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ports/port_io.h"

namespace kld {
class VcdCapture;
}

namespace kld::cli {

// kld-testbench's capture between the link and the port. When the file cannot be written
// the recording stops and every access goes on reaching the port, so a script runs to its
// end; Finish says what went wrong.
class RunCapture final : public PortIo {
public:
    // Throws PortError naming the file, the reason and the fix when it cannot be created.
    RunCapture(PortIo& port, const std::string& path, const DoutProbe* probe);
    ~RunCapture() override;
    RunCapture(const RunCapture&) = delete;
    RunCapture& operator=(const RunCapture&) = delete;

    void Write(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t Read(std::uint16_t address) override;

    // Completes the file. Returns why the capture is incomplete, if it is.
    std::optional<std::string> Finish();

private:
    // Tells a failure of the port from one of the file, which share PortError, and keeps
    // the last status read for when the file fails after it.
    class PortWatch final : public PortIo {
    public:
        explicit PortWatch(PortIo& port) : port_(port) {}
        void Write(std::uint16_t address, std::uint8_t value) override;
        std::uint8_t Read(std::uint16_t address) override;
        bool failed = false;
        std::uint8_t lastRead = 0;

    private:
        PortIo& port_;
    };

    void Stop(const std::string& reason);

    PortWatch port_;
    std::unique_ptr<VcdCapture> capture_;
    std::optional<std::string> failure_;
};

}  // namespace kld::cli
