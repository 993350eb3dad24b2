#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/vcd_capture.h"
#include "tests/capture/troubled_file.h"
#include "tests/capture/vcd_capture_fixture.h"
#include "tests/support/fake_port.h"

namespace kld {
namespace {

using testing::VcdCaptureTest;

// The file fails under the capture: the accesses go on, the problem is told once with
// the file, the reason and the fix, and no SIGPIPE ends the program.
class VcdCaptureTrouble : public VcdCaptureTest,
                          public ::testing::WithParamInterface<testing::Trouble> {};

TEST_P(VcdCaptureTrouble, AccessesGoOnAndTheProblemIsToldOnce) {
    testing::TroubledFile file(GetParam(), folder_);
    if (!file.SetupProblem().empty()) {
        GTEST_SKIP() << file.SetupProblem();
    }
    testing::FakePort inner;
    VcdCapture capture(inner, file.Path(), nullptr, file.Limit());
    file.Opened();
    std::vector<std::string> told;
    capture.SetProblemListener([&](const std::string& message) { told.push_back(message); });
    constexpr int kWrites = 100000;  // several blocks
    for (int write = 0; write < kWrites; ++write) {
        ASSERT_NO_THROW(capture.Write(static_cast<std::uint8_t>(write % 8)));
        ASSERT_NO_THROW(capture.Read());
    }
    EXPECT_FALSE(capture.Close());
    EXPECT_EQ(inner.seen.size(), 2u * kWrites) << "every access reached the port";
    ASSERT_EQ(told.size(), 1u);
    ASSERT_TRUE(capture.Problem());
    EXPECT_EQ(*capture.Problem(), told.front());
    EXPECT_NE(told.front().find(file.Path()), std::string::npos) << told.front();
    for (const std::string& word : file.MessageWords()) {
        EXPECT_NE(told.front().find(word), std::string::npos) << told.front();
    }
    // A listener that comes after the problem hears it at once, and only once.
    int late = 0;
    capture.SetProblemListener([&](const std::string&) { ++late; });
    EXPECT_FALSE(capture.Close());
    EXPECT_EQ(late, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, VcdCaptureTrouble,
                         ::testing::Values(testing::Trouble::FullDisk, testing::Trouble::BrokenPipe,
                                           testing::Trouble::LimitReached),
                         ::testing::PrintToStringParamName());

// Whether this thread blocks SIGPIPE, and whether one waits for it.
struct SigpipeState {
    bool blocked;
    bool pending;
    friend bool operator==(const SigpipeState&, const SigpipeState&) = default;
};

SigpipeState SigpipeNow() {
    sigset_t blocked;
    sigset_t pending;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    sigpending(&pending);
    return {sigismember(&blocked, SIGPIPE) == 1, sigismember(&pending, SIGPIPE) == 1};
}

// Records one write into a pipe whose reader quit; returns the capture's problem.
std::string CaptureIntoBrokenPipe(const std::filesystem::path& folder) {
    testing::TroubledFile file(testing::Trouble::BrokenPipe, folder);
    if (!file.SetupProblem().empty()) {
        ADD_FAILURE() << file.SetupProblem();
        return {};
    }
    testing::FakePort inner;
    VcdCapture capture(inner, file.Path());
    file.Opened();
    capture.Write(5);
    EXPECT_FALSE(capture.Close());
    return capture.Problem().value_or("");
}

TEST_F(VcdCaptureTest, BrokenPipeLeavesTheSignalMaskAndNoSigpipeBehind) {
    const std::string problem = CaptureIntoBrokenPipe(folder_);
    EXPECT_NE(problem.find(std::strerror(EPIPE)), std::string::npos) << problem;
    EXPECT_EQ(SigpipeNow(), (SigpipeState{false, false}));
}

TEST_F(VcdCaptureTest, SigpipePendingBeforeTheCaptureStaysPendingForTheProgram) {
    sigset_t pipe;
    sigset_t old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    raise(SIGPIPE);  // the program's own, waiting while it blocks the signal

    const std::string problem = CaptureIntoBrokenPipe(folder_);
    EXPECT_NE(problem.find(std::strerror(EPIPE)), std::string::npos) << problem;
    EXPECT_EQ(SigpipeNow(), (SigpipeState{true, true}));
    const timespec now{};
    EXPECT_EQ(sigtimedwait(&pipe, nullptr, &now), SIGPIPE);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace
}  // namespace kld
