#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/vcd_capture.h"
#include "tests/support/chain_link.h"

namespace kld {
namespace {

using namespace std::chrono_literals;

// The decoder settings the README gives: SPI mode 0, 16-bit words, MSB first, CS active
// low, with the capture's signal names.
const std::string kSpiDecoder =
    "spi:clk=CLK:mosi=DIN:miso=DOUT:cs=LOAD_CS:cpol=0:cpha=0:bitorder=msb-first:wordsize=16:"
    "cs_polarity=active-low";

// Runs a shell command and returns what it printed; fails the test on a non-zero exit.
std::string Output(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (pipe == nullptr) {
        return {};
    }
    std::string text;
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) {
        text.append(block, n);
    }
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << text;
    return text;
}

// One word the decoder found on the MOSI line, and the samples it spans.
struct Word {
    unsigned value;
    unsigned long first;
    unsigned long last;
};

// The words from lines like "3000-35000 spi-1: 13F".
std::vector<Word> MosiWords(const std::string& capture) {
    const std::string text = Output("sigrok-cli -I vcd -i '" + capture + "' -P " + kSpiDecoder +
                                    " -A spi=mosi-data --protocol-decoder-samplenum 2>&1");
    std::vector<Word> words;
    for (std::size_t line = 0; line < text.size();) {
        const std::size_t end = text.find('\n', line);
        const std::string row = text.substr(line, end - line);
        unsigned long first = 0;
        unsigned long last = 0;
        unsigned value = 0;
        if (std::sscanf(row.c_str(), "%lu-%lu spi-1: %x", &first, &last, &value) == 3) {
            words.push_back({value, first, last});
        }
        line = end == std::string::npos ? text.size() : end + 1;
    }
    EXPECT_FALSE(words.empty()) << text;
    return words;
}

std::vector<unsigned> Values(const std::vector<Word>& words) {
    std::vector<unsigned> values;
    for (const Word& word : words) {
        values.push_back(word.value);
    }
    return values;
}

// Frames the link sends through a capture, decoded by a logic analyser's SPI decoder
// from the file: the file must carry every frame bit for bit, with or without a probe.
class CaptureDecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v sigrok-cli > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "sigrok-cli is not installed (Debian package sigrok-cli)";
        }
        path_ = (std::filesystem::temp_directory_path() /
                 ("kld_decode_" + std::to_string(getpid()) + ".vcd"))
                    .string();
    }
    void TearDown() override { std::filesystem::remove(path_); }

    std::string path_;
};

class CaptureDecodeProbe : public CaptureDecodeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CaptureDecodeProbe, DecoderSeesEveryFrameTheLinkSent) {
    testing::SimulatedChain sim(3);
    {
        VcdCapture capture(sim.port, path_, GetParam() ? &sim.port : nullptr);
        testing::ChainLink link(capture, 3);
        link.Write(2, 0x01, 0x3F);
        link.Write(0, 0x0A, 0x05);
        link.Read(2, 0x01);
        ASSERT_TRUE(capture.Close());
    }
    const std::vector<unsigned> expected = {
        0x00FF, 0x013F, 0x00FF,  // digit 0 of driver 2, No-Op for 3 and 1
        0x0A05, 0x0A05, 0x0A05,  // intensity to every driver
        0x81FF, 0x81FF, 0x81FF,  // read request to every driver
        0x00FF, 0x00FF, 0x00FF,  // read-out
    };
    EXPECT_EQ(Values(MosiWords(path_)), expected);
    EXPECT_EQ(sim.chain.driver(2).Registers().digits[0], 0x3F) << "the capture passed writes on";
}

INSTANTIATE_TEST_SUITE_P(Capture, CaptureDecodeProbe, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "WithProbe" : "FromStatusReads";
                         });

// Paced writes, one port access per millisecond, and a pause of ten seconds between the
// second and the third: sigrok reads the file at 1 MHz, the words 35 ms apart as the
// pace put them (35 accesses of one write to one driver) and the pause as 100 ms.
TEST_F(CaptureDecodeTest, PacedMillisecondsAndAShortenedPauseReadAtOneMegahertz) {
    testing::SimulatedChain sim(1);
    std::chrono::nanoseconds gap = 1ms;
    {
        VcdCapture capture(sim.port, path_, &sim.port, kDefaultCaptureLimit,
                           [&, now = std::chrono::nanoseconds{}]() mutable { return now += gap; });
        testing::ChainLink link(capture, 1);
        link.Write(1, 0x01, 0x3F);
        link.Write(1, 0x02, 0x06);
        gap = 10s;
        capture.Write(2);  // the first access after the pause, idle as the lines are
        gap = 1ms;
        link.Write(1, 0x03, 0x5B);
        ASSERT_TRUE(capture.Close());
    }
    EXPECT_NE(
        Output("sigrok-cli -I vcd -i '" + path_ + "' --show 2>&1").find("Samplerate: 1000000"),
        std::string::npos);
    const std::vector<Word> words = MosiWords(path_);
    ASSERT_EQ(Values(words), (std::vector<unsigned>{0x013F, 0x0206, 0x035B}));
    EXPECT_EQ(words[1].first - words[0].first, 35'000u);
    EXPECT_EQ(words[2].first - words[1].first, 35'000u + 100'000u);
    // From the first rising clock edge (the write's third access) to the latch (its 35th).
    EXPECT_EQ(words[0].last - words[0].first, 32'000u);
}

}  // namespace
}  // namespace kld
