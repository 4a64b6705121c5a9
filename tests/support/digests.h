// Digests of fixed contents that tests install as map files.
#pragma once

#include <string>

namespace qelm::testing {

// SHA-256 of the three bytes "abc".
inline const std::string abc_digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

}  // namespace qelm::testing
