#pragma once

#include <string>
#include <string_view>

namespace kld::results {

// The SHA-256 of `bytes` as 64 lower-case hex digits, so that a record names exactly which
// script ran whatever its file was called.
std::string Sha256Hex(std::string_view bytes);

}  // namespace kld::results
