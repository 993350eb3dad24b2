/*
 * Checks RecordingPort in front of a FakePort, which keeps its own list of what reached it, and
 * alone without an inner port. Comparing the two lists shows that accesses are forwarded in order,
 * and where the lists differ: a sample reaches the inner port as a full status byte but is
 * recorded as DOUT alone. Refused accesses must leave no event.
 */
#include "tests/support/recording_port.h"

#include <gtest/gtest.h>

#include "tests/support/fake_port.h"

namespace kld {
namespace {

using Kind = PortEvent::Kind;

TEST(RecordingPort, KeepsWritesAndReadsInTheirOrderAndForwardsThem) {
    testing::FakePort inner;
    inner.statuses = {0x20, 0x00};
    RecordingPort recorder(inner);

    recorder.Write(2);
    recorder.Write(5);
    EXPECT_EQ(recorder.Read(), 0x20);
    recorder.Write(0);
    EXPECT_EQ(recorder.Read(), 0x00);

    const std::vector<PortEvent> expected = {
        {Kind::Write, 2}, {Kind::Write, 5},   {Kind::Read, 0x20},
        {Kind::Write, 0}, {Kind::Read, 0x00},
    };
    EXPECT_EQ(recorder.Events(), expected);
    EXPECT_EQ(inner.seen, expected);
    EXPECT_EQ(recorder.WrittenValues(), (std::vector<std::uint8_t>{2, 5, 0}));
}

TEST(RecordingPort, WithoutInnerPortReadsAnswerTheStatusValue) {
    RecordingPort recorder;
    recorder.StatusValue = 0x20;
    recorder.Write(4);
    EXPECT_EQ(recorder.Read(), 0x20);
    recorder.StatusValue = 0;
    EXPECT_EQ(recorder.Read(), 0);

    const std::vector<PortEvent> expected = {{Kind::Write, 4}, {Kind::Read, 0x20}, {Kind::Read, 0}};
    EXPECT_EQ(recorder.Events(), expected);

    // One flush is counted first, so that the zero below shows Clear resetting the count and not
    // just its starting value.
    recorder.Flush();
    recorder.Clear();
    EXPECT_TRUE(recorder.Events().empty());
    EXPECT_TRUE(recorder.WrittenValues().empty());
    EXPECT_EQ(recorder.Flushes(), 0);
}

// A sample is the inner port's own: one status read there, kept here as a read of DOUT.
TEST(RecordingPort, PassesSamplesOnAndKeepsEachAsAReadOfDout) {
    testing::FakePort inner;
    // The two bytes differ only in bit 0x20: 0xFF has it set and gives true, 0xDF has it clear and
    // gives false.
    inner.statuses = {0xFF, 0xDF};
    RecordingPort recorder(inner);
    std::vector<bool> levels;
    recorder.Write(1);
    recorder.SampleDout(levels);
    recorder.SampleDout(levels);
    recorder.CompleteSamples(levels);

    EXPECT_EQ(levels, (std::vector<bool>{true, false}));
    const std::vector<PortEvent> reachedInner = {
        {Kind::Write, 1}, {Kind::Read, 0xFF}, {Kind::Read, 0xDF}};
    EXPECT_EQ(inner.seen, reachedInner);
    const std::vector<PortEvent> kept = {{Kind::Write, 1}, {Kind::Read, 0x20}, {Kind::Read, 0x00}};
    EXPECT_EQ(recorder.Events(), kept);
}

TEST(RecordingPort, AccessesTheInnerPortRefusesAreNotRecorded) {
    testing::FakePort inner;
    RecordingPort recorder(inner);
    recorder.Write(2);
    inner.refuse = true;
    EXPECT_THROW(recorder.Write(0), PortError);
    EXPECT_THROW(recorder.Read(), PortError);
    std::vector<bool> levels;
    // The refusal leaves the inner port before the sample is noted, so the one write made earlier
    // stays the only event.
    EXPECT_THROW(recorder.SampleDout(levels), PortError);
    EXPECT_EQ(recorder.Events(), (std::vector<PortEvent>{{Kind::Write, 2}}));
}

}  // namespace
}  // namespace kld
