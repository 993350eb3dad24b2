/*
 * Collects the samples of one bulk read in the caller's array, dropping the two status bytes that
 * head each USB packet. Submit starts the request; Wait or Cancel then serves libusb's events,
 * during which Arrived hands each completed request to Take, which copies the samples and submits
 * the same transfer again while more are due. `finished_` joins the two sides: while it is 0 the
 * transfer still belongs to libusb.
 */
#include "ports/ftdi_sample_read.h"

#include <algorithm>

#include "ports/ftdi_library.h"

namespace kld {

// libusb forbids freeing a transfer in flight, so after a successful Submit either Wait or Cancel
// must have run before this.
FtdiSampleRead::~FtdiSampleRead() {
    if (transfer_ != nullptr) {
        libusb_free_transfer(transfer_);
    }
}

bool FtdiSampleRead::Submit() {
    // With 64-byte packets 62 bytes are samples, so 100 samples need two packets and a buffer of
    // 128 bytes.
    const int payload = context_.max_packet_size - 2;
    transfer_ = payload > 0 ? libusb_alloc_transfer(0) : nullptr;
    if (transfer_ == nullptr) {
        return false;
    }
    // Room for every sample with the status bytes of each packet.
    buffer_.resize(static_cast<std::size_t>((size_ + payload - 1) / payload) *
                   static_cast<std::size_t>(context_.max_packet_size));
    libusb_fill_bulk_transfer(transfer_, context_.usb_dev,
                              static_cast<unsigned char>(context_.out_ep), buffer_.data(),
                              static_cast<int>(buffer_.size()), &FtdiSampleRead::Arrived, this,
                              FtdiLibrary::kUsbTimeoutMs);
    lastSample_ = std::chrono::steady_clock::now();
    finished_ = libusb_submit_transfer(transfer_) == 0 ? 0 : 1;
    return finished_ == 0;
}

int FtdiSampleRead::Wait() {
    while (finished_ == 0) {
        timeval tick{0, 100'000};
        const int result =
            libusb_handle_events_timeout_completed(context_.usb_ctx, &tick, &finished_);
        if (result < 0 && result != LIBUSB_ERROR_INTERRUPTED) {
            Cancel();
            failed_ = true;
        }
    }
    if (failed_) {
        return -1;
    }
    return taken_ == size_ ? size_ : FtdiLibrary::kSamplesStopped;
}

void FtdiSampleRead::Cancel() {
    // Cancelling only asks: libusb may use the transfer and its buffer until the callback has run,
    // so events are served until then.
    if (finished_ == 0 && libusb_cancel_transfer(transfer_) == 0) {
        while (finished_ == 0 &&
               libusb_handle_events_completed(context_.usb_ctx, &finished_) >= 0) {
        }
    }
    finished_ = 1;
}

void LIBUSB_CALL FtdiSampleRead::Arrived(libusb_transfer* transfer) {
    static_cast<FtdiSampleRead*>(transfer->user_data)->Take(*transfer);
}

void FtdiSampleRead::Take(libusb_transfer& transfer) {
    const int packet = context_.max_packet_size;
    const int takenBefore = taken_;
    for (int start = 0; start < transfer.actual_length; start += packet) {
        const int end = std::min(start + packet, transfer.actual_length);
        // A packet of two bytes brings no sample and leaves `lastSample_` as it was, so the time
        // limit keeps running.
        for (int i = start + 2; i < end && taken_ < size_; ++i) {
            samples_[taken_++] = transfer.buffer[i];
        }
    }
    const auto now = std::chrono::steady_clock::now();
    if (taken_ > takenBefore) {
        lastSample_ = now;
    }
    const bool waiting = taken_ < size_ && transfer.status == LIBUSB_TRANSFER_COMPLETED &&
                         now - lastSample_ < std::chrono::milliseconds(FtdiLibrary::kUsbTimeoutMs);
    if (transfer.status == LIBUSB_TRANSFER_NO_DEVICE || transfer.status == LIBUSB_TRANSFER_ERROR ||
        transfer.status == LIBUSB_TRANSFER_STALL || transfer.status == LIBUSB_TRANSFER_OVERFLOW) {
        failed_ = true;
    }
    if (!waiting || libusb_submit_transfer(&transfer) != 0) {
        finished_ = 1;
    }
}

}  // namespace kld
