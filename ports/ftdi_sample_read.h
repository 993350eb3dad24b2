#pragma once

#include <ftdi.h>
#include <libusb.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace kld {

// The samples of one round trip, read through libusb itself. libftdi's own read submits its
// request again whenever a packet brings only the two status bytes, whatever became of the
// request, so a chip that takes the bytes and samples nothing would keep it waiting for
// ever. This read ends when the samples are in, when none has come for
// FtdiLibrary::kUsbTimeoutMs, or at the first failed request.
class FtdiSampleRead {
public:
    FtdiSampleRead(ftdi_context& context, std::uint8_t* samples, int size)
        : context_(context), samples_(samples), size_(size) {}
    ~FtdiSampleRead();
    FtdiSampleRead(const FtdiSampleRead&) = delete;
    FtdiSampleRead& operator=(const FtdiSampleRead&) = delete;

    bool Submit();
    // Serves USB events until the read has ended; returns the samples taken, or
    // FtdiLibrary::kSamplesStopped, or -1 when the device failed.
    int Wait();
    // Gives up the read, for a write that failed.
    void Cancel();

private:
    static void LIBUSB_CALL Arrived(libusb_transfer* transfer);
    void Take(libusb_transfer& transfer);

    ftdi_context& context_;
    std::uint8_t* const samples_;
    const int size_;
    libusb_transfer* transfer_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    std::chrono::steady_clock::time_point lastSample_;
    int taken_ = 0;
    int finished_ = 0;  // libusb's completion flag
    bool failed_ = false;
};

}  // namespace kld
