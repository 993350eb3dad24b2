#pragma once

#include <cstddef>
#include <ctime>
#include <string>

// The few calls kldctl's system layer makes that differ by platform; each platform's file
// defines them, and CMake picks the file.
namespace kld::cli::platform {

// The stop signals' handler: it only remembers the signal, for StopRequests::Reason.
extern "C" void RememberStopSignal(int signal);

// Whether a signal is the terminal's hang-up, which not every platform has.
bool IsHangUp(int signal);

// One write to standard output's file: the bytes written, or -1 with errno set.
long WriteStandardOutput(const char* data, std::size_t size);

// Whether standard output is a pipe whose reader quit, found without writing to it.
bool StandardOutputBroken();

std::tm LocalTime(std::time_t time);
std::tm UtcTime(std::time_t time);

}  // namespace kld::cli::platform
