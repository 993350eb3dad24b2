#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "chain_sim/driver_chain.h"
#include "serial_link/serial_link.h"
#include "chain_sim/simulated_port.h"
#include "ports/vcd_capture.h"

namespace kld {
namespace {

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

// The 16-bit words the decoder found on the MOSI line, from lines like "spi-1: 13F".
std::vector<unsigned> MosiWords(const std::string& capture) {
    const std::string text =
        Output("sigrok-cli -I vcd -i '" + capture +
               "' -P spi:clk=CLK:mosi=DIN:miso=DOUT:cs=LOAD_CS:cpol=0:cpha=0:bitorder=msb-first:"
               "wordsize=16:cs_polarity=active-low -A spi=mosi-data 2>&1");
    std::vector<unsigned> words;
    std::size_t at = 0;
    while ((at = text.find("spi-1: ", at)) != std::string::npos) {
        at += 7;
        words.push_back(static_cast<unsigned>(std::stoul(text.substr(at), nullptr, 16)));
    }
    EXPECT_FALSE(words.empty()) << text;
    return words;
}

// Frames the link sends through a capture, decoded by a logic analyser's SPI decoder
// from the file: the file must carry every frame bit for bit, with or without a probe.
class CaptureDecodeTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (std::system("command -v sigrok-cli > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "sigrok-cli is not installed (Debian package sigrok-cli)";
        }
        path_ = (std::filesystem::temp_directory_path() /
                 ("kld_decode_" + std::to_string(GetParam()) + ".vcd"))
                    .string();
    }
    void TearDown() override { std::filesystem::remove(path_); }

    std::string path_;
};

TEST_P(CaptureDecodeTest, DecoderSeesEveryFrameTheLinkSent) {
    const bool withProbe = GetParam();
    sim::DriverChain chain(3);
    sim::SimulatedPort simulated(chain);
    SteadyTickCounter ticks;
    {
        VcdCapture capture(simulated, path_, withProbe ? &simulated : nullptr);
        SerialLink link(capture, ticks);
        link.SetChainLength(3);
        link.SetCurrentDriver(2);
        link.WriteRegister("00000001", "00111111");
        link.SetGlobalWrite(true);
        link.WriteRegister("00001010", "00000101");
        link.SetGlobalWrite(false);
        link.ReadRegister("10000001");
        capture.Close();
    }
    const std::vector<unsigned> expected = {
        0x00FF, 0x013F, 0x00FF,  // digit 0 of driver 2, No-Op for 3 and 1
        0x0A05, 0x0A05, 0x0A05,  // intensity to every driver
        0x81FF, 0x81FF, 0x81FF,  // read request to every driver
        0x00FF, 0x00FF, 0x00FF,  // read-out
    };
    EXPECT_EQ(MosiWords(path_), expected);
    EXPECT_EQ(chain.driver(2).Registers().digits[0], 0x3F) << "the capture passed writes on";
}

INSTANTIATE_TEST_SUITE_P(Capture, CaptureDecodeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "WithProbe" : "FromStatusReads";
                         });

}  // namespace
}  // namespace kld
