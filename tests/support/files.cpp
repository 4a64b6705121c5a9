/*
 * Reads a whole file in binary mode; a stream that failed to open yields no characters.
 */
#include "support/files.h"

#include <fstream>
#include <iterator>

namespace qelm::testing {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qelm::testing
