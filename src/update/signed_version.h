// The version a package was signed for. The makers sign each package with
// its version as the trusted comment (`minisign -S -t "version:0.2.0"`), so
// a manifest cannot pass off an older signed package as a newer release.
#pragma once

#include <string_view>

#include "base/result.h"

namespace qelm::update {

// Success when the signature's trusted comment carries exactly one
// `version:<v>` word, `<v>` equals `offered`, and it is newer than
// `running`. Call it only on a signature whose trusted comment verified.
Status check_signed_version(std::string_view signature, std::string_view offered, std::string_view running);

}  // namespace qelm::update
