// libcurl, loaded at its first use rather than with the program (see CurlLibrary.cpp).
#pragma once

#include <optional>
#include <string>

namespace CastwardenKit {

// Why libcurl could not be loaded, said so that a user can act on it; none once it is loaded. Loads
// it when it is not yet.
std::optional<std::string> curlLoadProblem();

} // namespace CastwardenKit
