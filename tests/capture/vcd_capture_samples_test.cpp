#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture/vcd_capture.h"
#include "protocol/wire.h"
#include "tests/capture/vcd_capture_fixture.h"
#include "tests/support/fake_port.h"

namespace kld {
namespace {

using testing::ClockFollowingPort;
using testing::ClockWithGaps;
using testing::FileText;
using testing::FirstDifference;
using testing::ReadDump;
using testing::Steps;
using testing::VcdCaptureTest;
using namespace std::chrono_literals;

// A port that collects its writes as the USB adapter does: a DOUT sample is only a place
// in the caller's levels until CompleteSamples fills in the next of `dout`. Keeps what
// reached it as FakePort does, each sample as the read of DOUT it brings back. A refused
// access loses the samples waiting, as the adapter's does.
class LateSamplesPort final : public PortIo {
public:
    void Write(std::uint8_t value) override {
        Refuse();
        seen.push_back({PortEvent::Kind::Write, value});
    }
    std::uint8_t Read() override { throw std::logic_error("a status read on a batching port"); }
    void SampleDout(std::vector<bool>& levels) override {
        Refuse();
        places_.push_back(levels.size());
        levels.push_back(false);
    }
    void CompleteSamples(std::vector<bool>& levels) override {
        Refuse();
        for (const std::size_t place : places_) {
            const bool high = dout.at(next_++);
            levels[place] = high;
            seen.push_back({PortEvent::Kind::Read, high ? wire::kDoutStatus : std::uint8_t{0}});
        }
        places_.clear();
    }

    std::vector<bool> dout;
    std::vector<PortEvent> seen;
    bool refuse = false;

private:
    void Refuse() {
        if (refuse) {
            places_.clear();
            throw PortError("refused");
        }
    }

    std::vector<std::size_t> places_;
    std::size_t next_ = 0;
};

// A stream of 16-bit frames as the link shifts them in a read-back: each bit a data write,
// a clock write and a DOUT sample, each frame latched by LOAD/CS rising, the samples
// completed after every `framesPerStream` frames.
constexpr int kFrames = 240;
constexpr int kFrameBits = 16;

bool SampleHigh(int sample) { return sample % 3 == 0 || sample % 7 == 0; }

template <typename Sample>
void ShiftStream(PortIo& capture, int framesPerStream, Sample sample) {
    std::vector<bool> levels;
    for (int frame = 0; frame < kFrames; ++frame) {
        capture.Write(0);
        for (int bit = 0; bit < kFrameBits; ++bit) {
            const bool one = (frame + bit) % 5 == 0;
            capture.Write(one ? 4 : 0);
            capture.Write(one ? 5 : 1);
            sample(levels);
        }
        capture.Write(0);
        capture.Write(2);
        if (frame % framesPerStream == framesPerStream - 1) {
            capture.Flush();
            capture.CompleteSamples(levels);
            levels.clear();
        }
    }
}

// How the stream's DOUT is read: as status reads (as the capture did before it passed
// samples on), or as samples of a port that reads at once or of one that brings them back
// later.
enum class Sampling { StatusReads, SamplesReadAtOnce, SamplesBroughtBackLater };

// What a capture of the stream left: its file, and what reached the port.
struct Captured {
    std::string file;
    bool whole;
    std::vector<std::uint8_t> writes;
    std::vector<bool> doutReads;
};

struct StreamCase {
    const char* name;
    int framesPerStream;
    std::uint64_t limit;
};

class VcdCaptureSampleStream : public VcdCaptureTest,
                               public ::testing::WithParamInterface<StreamCase> {
protected:
    Captured Capture(Sampling sampling) {
        const StreamCase& test = GetParam();
        const std::string path = path_ + std::to_string(static_cast<int>(sampling));
        testing::FakePort atOnce;
        LateSamplesPort later;
        for (int sample = 0; sample < kFrames * kFrameBits; ++sample) {
            // Every status bit but DOUT high for a low DOUT: only DOUT may count.
            atOnce.statuses.push_back(SampleHigh(sample) ? wire::kDoutStatus : 0xDF);
            later.dout.push_back(SampleHigh(sample));
        }
        const bool batching = sampling == Sampling::SamplesBroughtBackLater;
        PortIo& inner = batching ? static_cast<PortIo&>(later) : static_cast<PortIo&>(atOnce);
        VcdCapture capture(inner, path, nullptr, test.limit, ClockWithGaps({1us}));
        ShiftStream(capture, test.framesPerStream, [&](std::vector<bool>& levels) {
            if (sampling == Sampling::StatusReads) {
                capture.Read();
            } else {
                capture.SampleDout(levels);
            }
        });
        const bool whole = capture.Close();
        Captured captured{FileText(path), whole, {}, {}};
        for (const PortEvent& event : batching ? later.seen : atOnce.seen) {
            if (event.kind == PortEvent::Kind::Write) {
                captured.writes.push_back(event.value);
            } else {
                captured.doutReads.push_back((event.value & wire::kDoutStatus) != 0);
            }
        }
        return captured;
    }
};

// The file is the same byte for byte whichever way DOUT comes back, also where a block of
// the file is written or the limit is reached while samples wait for their levels.
TEST_P(VcdCaptureSampleStream, SamplesAreRecordedAsStatusReadsAtTheSamePlaces) {
    const Captured reads = Capture(Sampling::StatusReads);
    EXPECT_EQ(reads.whole, GetParam().limit == kDefaultCaptureLimit);
    EXPECT_EQ(reads.doutReads.size(), static_cast<std::size_t>(kFrames * kFrameBits));
    for (const Sampling sampling :
         {Sampling::SamplesReadAtOnce, Sampling::SamplesBroughtBackLater}) {
        const Captured sampled = Capture(sampling);
        EXPECT_EQ(FirstDifference(sampled.file, reads.file), "") << static_cast<int>(sampling);
        EXPECT_EQ(sampled.whole, reads.whole) << static_cast<int>(sampling);
        EXPECT_EQ(sampled.writes, reads.writes) << "every write passed on";
        EXPECT_EQ(sampled.doutReads, reads.doutReads) << "one read of DOUT per sample";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, VcdCaptureSampleStream,
    ::testing::Values(StreamCase{"EachFrameItsOwnStream", 1, kDefaultCaptureLimit},
                      StreamCase{"StreamLongerThanABlockOfTheFile", kFrames, kDefaultCaptureLimit},
                      StreamCase{"LimitReachedInsideALongStream", kFrames, 5000},
                      StreamCase{"LimitReachedWithShortStreams", 1, 65537}),
    [](const ::testing::TestParamInfo<StreamCase>& param) { return param.param.name; });

TEST_F(VcdCaptureTest, LateSamplesShowAtTheTimeOfTheirAccess) {
    LateSamplesPort inner;
    inner.dout = {true, true, false};
    {
        VcdCapture capture(inner, path_, nullptr, kDefaultCaptureLimit, ClockWithGaps({1ms}));
        std::vector<bool> levels;
        capture.Write(0);            // 1000
        capture.Write(1);            // 2000
        capture.SampleDout(levels);  // 3000: DOUT 1
        capture.Write(0);            // 4000
        capture.Write(5);            // 5000
        capture.SampleDout(levels);  // 6000: DOUT 1 again
        capture.Write(4);            // 7000
        capture.SampleDout(levels);  // 8000: DOUT 0
        capture.Write(2);            // 9000
        capture.Flush();
        EXPECT_EQ(inner.seen.size(), 6u) << "the writes reached the port at once";
        capture.CompleteSamples(levels);
        EXPECT_EQ(levels, (std::vector<bool>{true, true, false}));
        capture.Write(3);  // 10000
    }                      // Close: 11000
    const testing::Dump dump = ReadDump(path_);
    const std::vector<std::vector<std::string>> expected = {
        {"LOAD_CS=0"},      {"CLK=1"}, {"DOUT=1"}, {"CLK=0"},
        {"CLK=1", "DIN=1"}, {"CLK=0"}, {"DOUT=0"}, {"LOAD_CS=1", "DIN=0"},
        {"CLK=1"},
    };
    EXPECT_EQ(Steps(dump), expected);
    EXPECT_EQ(dump.times, (std::vector<std::uint64_t>{0, 1000, 2000, 3000, 4000, 5000, 7000, 8000,
                                                      9000, 10000, 11000}));
}

// How a stream of samples can end without its levels.
enum class BrokenOff { ByARefusedWrite, ByARefusedCompletion, ByClose };

class VcdCaptureBrokenStream : public VcdCaptureTest,
                               public ::testing::WithParamInterface<BrokenOff> {};

TEST_P(VcdCaptureBrokenStream, ShowsDoutUnknownFromItsFirstSampleAndRecordingGoesOn) {
    LateSamplesPort inner;
    inner.dout = {true, true, true};
    {
        VcdCapture capture(inner, path_, nullptr, kDefaultCaptureLimit, ClockWithGaps({1ms}));
        std::vector<bool> levels;
        capture.Write(0);
        capture.Write(1);
        capture.SampleDout(levels);
        capture.CompleteSamples(levels);
        levels.clear();
        capture.Write(0);
        capture.Write(1);
        capture.SampleDout(levels);
        capture.Write(0);
        switch (GetParam()) {
            case BrokenOff::ByARefusedWrite:
                inner.refuse = true;
                EXPECT_THROW(capture.Write(1), PortError);
                break;
            case BrokenOff::ByARefusedCompletion:
                inner.refuse = true;
                EXPECT_THROW(capture.CompleteSamples(levels), PortError);
                break;
            case BrokenOff::ByClose:
                EXPECT_TRUE(capture.Close());
                break;
        }
        inner.refuse = false;
        levels.clear();
        capture.Write(1);
        capture.SampleDout(levels);
        capture.CompleteSamples(levels);
    }
    std::vector<std::vector<std::string>> expected = {
        {"LOAD_CS=0"}, {"CLK=1"}, {"DOUT=1"}, {"CLK=0"}, {"CLK=1"}, {"DOUT=x"}, {"CLK=0"}};
    if (GetParam() != BrokenOff::ByClose) {
        // The next stream has levels of its own.
        expected.push_back({"CLK=1"});
        expected.push_back({"DOUT=1"});
    }
    EXPECT_EQ(Steps(ReadDump(path_)), expected);
}

std::string EndingName(const ::testing::TestParamInfo<BrokenOff>& info) {
    constexpr std::array<const char*, 3> kNames = {"ByARefusedWrite", "ByARefusedCompletion",
                                                   "ByClose"};
    return kNames.at(static_cast<std::size_t>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Endings, VcdCaptureBrokenStream,
                         ::testing::Values(BrokenOff::ByARefusedWrite,
                                           BrokenOff::ByARefusedCompletion, BrokenOff::ByClose),
                         EndingName);

// With a probe DOUT is the chain's after each write; a sample is one status read of the
// port, as it was before samples were passed on, and records nothing.
TEST_F(VcdCaptureTest, WithProbeASampleIsOneReadOfThePortAndRecordsNothing) {
    std::vector<std::string> files;
    for (const bool sampled : {false, true}) {
        ClockFollowingPort inner;
        const std::string path = path_ + (sampled ? ".sampled" : ".read");
        {
            VcdCapture capture(inner, path, &inner, kDefaultCaptureLimit, ClockWithGaps({1us}));
            capture.Write(1);
            std::vector<bool> levels;
            if (sampled) {
                capture.SampleDout(levels);
                capture.CompleteSamples(levels);
                EXPECT_EQ(levels, std::vector<bool>{true});
            } else {
                capture.Read();
            }
            capture.Write(0);
        }
        EXPECT_EQ(inner.reads, 1);
        files.push_back(FileText(path));
    }
    EXPECT_EQ(files[1], files[0]);
}

}  // namespace
}  // namespace kld
