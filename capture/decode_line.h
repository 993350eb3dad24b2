#pragma once

#include <optional>
#include <string>

namespace kld {

// The sigrok-cli command that decodes the capture file at `path` by driver and register
// with the kld53xx decoder, stacked on sigrok's spi decoder: "sigrok-cli -I vcd -i
// run.vcd -P spi:clk=CLK:...,kld53xx:drivers=3 -A kld53xx". `drivers` is the chain's
// length; without it the decoder counts the frames of each latch (a run whose length
// changed). The path is quoted for a POSIX shell where it needs to be.
std::string SigrokDecodeLine(const std::string& path, std::optional<int> drivers);

}  // namespace kld
