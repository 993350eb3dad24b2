#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "capture/vcd_capture.h"
#include "tests/support/fake_port.h"

namespace kld {
namespace {

// A capture into a named pipe: opened at once when a program reads it, refused at once
// with the fix when none does, never left waiting for a reader.
class CaptureIntoFifo : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        folder_ = std::filesystem::temp_directory_path() /
                  ("kld_capture_fifo_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        fifo_ = (folder_ / "capture.fifo").string();
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0) << std::strerror(errno);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
    std::string fifo_;
};

// Run in a child that an alarm ends, so that an open that waits fails the test instead of
// holding the run.
TEST_F(CaptureIntoFifo, WithoutAReaderIsRefusedAtOnceWithTheFix) {
    EXPECT_EXIT(
        {
            ::alarm(20);
            testing::FakePort inner;
            try {
                VcdCapture capture(inner, fifo_);
            } catch (const std::runtime_error& error) {
                std::cerr << error.what() << '\n';
                std::_Exit(3);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3),
        "The capture file [^ ]*capture\\.fifo is a named pipe that no program reads yet.* "
        "Start the program that reads it first");
}

TEST_F(CaptureIntoFifo, WithAReaderRecordsIntoThePipe) {
    const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    testing::FakePort inner;
    {
        VcdCapture capture(inner, fifo_);
        capture.Write(0);
        capture.Write(2);
        EXPECT_TRUE(capture.Close());
    }
    std::string text;
    char block[4096];
    for (ssize_t n; (n = ::read(reader, block, sizeof block)) > 0;) {
        text.append(block, static_cast<std::size_t>(n));
    }
    ::close(reader);
    EXPECT_TRUE(text.starts_with("$version")) << text;
    EXPECT_NE(text.find("$enddefinitions $end"), std::string::npos);
    EXPECT_EQ(inner.seen.size(), 2u);
}

}  // namespace
}  // namespace kld
