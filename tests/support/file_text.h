#pragma once

#include <filesystem>
#include <string>

namespace kld::testing {

// The whole content of a file, or nothing when it cannot be read.
std::string FileText(const std::filesystem::path& path);

}  // namespace kld::testing
