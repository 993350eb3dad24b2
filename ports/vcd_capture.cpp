/*
 * Forwards port accesses and turns the line levels they carry into Value Change Dump text. The
 * constructor puts the header and the starting levels in a buffer; Write and Read then work out
 * the next levels from the byte passed on, and Record appends the differences under one time
 * stamp. Text goes to disk when the buffer reaches a block and in Close. A failed write or close
 * drops the file, and a null file handle is the state in which accesses are forwarded but not
 * recorded.
 */
#include "ports/vcd_capture.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kld {

namespace {

// The identifier codes of the wires in the file, in the order of VcdCapture::Wire.
constexpr std::array<char, 4> kCodes{'C', 'L', 'D', 'O'};
constexpr std::array<const char*, 4> kNames{"CLK", "LOAD_CS", "DIN", "DOUT"};
constexpr std::uint8_t kClkBit = 0x01;
constexpr std::uint8_t kLoadCsBit = 0x02;
constexpr std::uint8_t kDinBit = 0x04;
constexpr std::uint8_t kDoutBit = 0x20;
constexpr std::size_t kBlockSize = 1 << 16;

char Level(bool high) { return high ? '1' : '0'; }

}  // namespace

VcdCapture::VcdCapture(PortIo& inner, const std::string& path, const DoutProbe* probe)
    : VcdCapture(inner, path, probe, [] {
          return std::chrono::duration_cast<std::chrono::nanoseconds>(
              std::chrono::steady_clock::now().time_since_epoch());
      }) {}

VcdCapture::VcdCapture(PortIo& inner, const std::string& path, const DoutProbe* probe, Clock clock)
    : inner_(inner),
      probe_(probe),
      path_(path),
      file_(std::fopen(path.c_str(), "wb")),
      clock_(std::move(clock)) {
    if (file_ == nullptr) {
        throw std::runtime_error("The capture file " + path_ +
                                 " cannot be created: " + std::strerror(errno) + ".");
    }
    // Record flushes once the size reaches 65536, and one access adds at most 34 bytes (a 22-byte
    // stamp and four 3-byte changes), so the spare 256 keep the buffer from growing again.
    buffer_.reserve(kBlockSize + 256);
    buffer_ += "$version kld-testbench port capture $end\n$timescale 1 ns $end\n";
    buffer_ += "$scope module chain $end\n";
    for (int wire = 0; wire < kWireCount; ++wire) {
        buffer_ += "$var wire 1 ";
        buffer_ += kCodes[wire];
        buffer_ += ' ';
        buffer_ += kNames[wire];
        buffer_ += " $end\n";
    }
    buffer_ += "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    levels_ = {'0', '1', '0', probe_ != nullptr ? Level(probe_->Dout()) : 'x'};
    for (int wire = 0; wire < kWireCount; ++wire) {
        buffer_ += levels_[wire];
        buffer_ += kCodes[wire];
        buffer_ += '\n';
    }
    buffer_ += "$end\n";
    start_ = clock_();
}

VcdCapture::~VcdCapture() {
    try {
        Close();
    } catch (const std::runtime_error&) {
        // A destructor cannot report; callers that need to know call Close() first.
    }
}

void VcdCapture::Write(std::uint16_t address, std::uint8_t value) {
    // The inner port goes first, so that the probe below sees the chain after this write and an
    // access that throws leaves no trace in the capture.
    inner_.Write(address, value);
    if (file_ == nullptr) {
        return;
    }
    Levels next = levels_;
    next[kClk] = Level((value & kClkBit) != 0);
    next[kLoadCs] = Level((value & kLoadCsBit) != 0);
    next[kDin] = Level((value & kDinBit) != 0);
    if (probe_ != nullptr) {
        next[kDout] = Level(probe_->Dout());
    }
    Record(next);
}

std::uint8_t VcdCapture::Read(std::uint16_t address) {
    const std::uint8_t value = inner_.Read(address);
    if (file_ != nullptr && probe_ == nullptr) {
        Levels next = levels_;
        next[kDout] = Level((value & kDoutBit) != 0);
        Record(next);
    }
    return value;
}

void VcdCapture::Close() {
    if (file_ == nullptr) {
        return;
    }
    // A last time stamp lets viewers show the final levels for a while.
    Stamp();
    Flush();
    // Released first because fclose ends the stream even when it fails; left in file_, it would be
    // closed a second time by Fail.
    std::FILE* file = file_.release();
    if (std::fclose(file) != 0) {
        Fail("closed", errno);
    }
}

void VcdCapture::Record(const Levels& next) {
    bool stamped = false;
    for (int wire = 0; wire < kWireCount; ++wire) {
        if (next[wire] == levels_[wire]) {
            continue;
        }
        if (!stamped) {
            Stamp();
            stamped = true;
        }
        buffer_ += next[wire];
        buffer_ += kCodes[wire];
        buffer_ += '\n';
    }
    levels_ = next;
    if (buffer_.size() >= kBlockSize) {
        Flush();
    }
}

void VcdCapture::Stamp() {
    const std::chrono::nanoseconds elapsed = clock_() - start_;
    std::uint64_t time = elapsed.count() > 0 ? static_cast<std::uint64_t>(elapsed.count()) : 0;
    // The header already used #0 and lastTime_ starts at 0, so the first stamp is at least #1.
    // With lastTime_ at 1500, a clock that gives 1500 or less yields 1501.
    if (time <= lastTime_) {
        time = lastTime_ + 1;
    }
    lastTime_ = time;
    char text[24];
    text[0] = '#';
    // The limit keeps one character free for the line break: '#', up to 20 digits and the break
    // take 22 of the 24.
    char* end = std::to_chars(text + 1, text + sizeof text - 1, time).ptr;
    *end++ = '\n';
    buffer_.append(text, end);
}

void VcdCapture::Flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_.get()) != buffer_.size()) {
        Fail("written", errno);
    }
    buffer_.clear();
    // fwrite may have filled just the C library's own buffer; flushing lets a full disk show at
    // this block instead of at the close.
    if (std::fflush(file_.get()) != 0) {
        Fail("written", errno);
    }
}

void VcdCapture::Fail(const char* what, int error) {
    // Recording stops: a capture with a gap would show the chain wrongly. A port error,
    // because the link and the windows report those to the user instead of letting them
    // escape the event loop.
    file_.reset();
    buffer_.clear();
    throw PortError("The capture file " + path_ + " could not be " + what + ": " +
                    std::strerror(error) + ".");
}

}  // namespace kld
