/*
 * Records the port's traffic on its way through and gives up the recording, not the run, when the
 * file fails. An access goes through VcdCapture to PortWatch and on to the real port; once Stop
 * has dropped the capture, it goes to PortWatch directly. Finish completes the file and returns
 * the reason Stop kept, if there is one.
 */
#include "cli/run_capture.h"

#include <stdexcept>

#include "ports/vcd_capture.h"

namespace kld::cli {

void RunCapture::PortWatch::Write(std::uint16_t address, std::uint8_t value) {
    try {
        port_.Write(address, value);
    } catch (const PortError&) {
        failed = true;
        throw;
    }
}

std::uint8_t RunCapture::PortWatch::Read(std::uint16_t address) {
    try {
        lastRead = port_.Read(address);
        return lastRead;
    } catch (const PortError&) {
        // Set before the error travels up through the capture, and not cleared again, so the
        // handlers in RunCapture know to pass it on.
        failed = true;
        throw;
    }
}

RunCapture::RunCapture(PortIo& port, const std::string& path, const DoutProbe* probe)
    : port_(port) {
    try {
        capture_ = std::make_unique<VcdCapture>(port_, path, probe);
    } catch (const std::runtime_error& error) {
        throw PortError(std::string(error.what()) + " Choose a file in a writable folder.");
    }
}

RunCapture::~RunCapture() = default;

void RunCapture::Write(std::uint16_t address, std::uint8_t value) {
    if (!capture_) {
        port_.Write(address, value);
        return;
    }
    try {
        capture_->Write(address, value);
    } catch (const PortError& error) {
        if (port_.failed) {
            throw;
        }
        // The port has taken the write; only the file failed.
        Stop(error.what());
    }
}

std::uint8_t RunCapture::Read(std::uint16_t address) {
    if (!capture_) {
        return port_.Read(address);
    }
    try {
        return capture_->Read(address);
    } catch (const PortError& error) {
        if (port_.failed) {
            throw;
        }
        Stop(error.what());
        // The port has already been read, so its kept byte is returned; asking again would put a
        // second read on the port.
        return port_.lastRead;
    }
}

std::optional<std::string> RunCapture::Finish() {
    if (capture_) {
        try {
            capture_->Close();
        } catch (const std::runtime_error& error) {
            Stop(error.what());
        }
    }
    return failure_;
}

void RunCapture::Stop(const std::string& reason) {
    failure_ = reason +
               " The capture stopped recording there; the run went on without it. Free space "
               "for the file or choose another with --capture.";
    capture_.reset();
}

}  // namespace kld::cli
