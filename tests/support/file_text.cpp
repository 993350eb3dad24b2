/*
 * Reads a file as raw bytes through its stream buffer, giving an empty string when opening fails.
 */
#include "tests/support/file_text.h"

#include <fstream>
#include <sstream>

namespace kld::testing {

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace kld::testing
