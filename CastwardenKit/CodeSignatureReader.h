// Reads the signer's certificate name from a Mach-O executable's embedded code signature.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace CastwardenKit::CodeSignatureReader {

// The common name of the leaf signing certificate (the CMS signer's certificate, else the one certificate
// of the set that issued no other)
// of a thin (32/64-bit, either byte order) or fat Mach-O file; for a fat file, the first slice that
// yields a name. Only read, never validated. None when unsigned, ad-hoc signed, not a regular file,
// or malformed in any way.
std::optional<std::string> signerCommonName(const std::filesystem::path& executable);

// The same over bytes already in memory.
std::optional<std::string> signerCommonName(std::span<const std::uint8_t> machO);

// The main executable of a bundle: "Contents/MacOS/" and the given executable name, or the bundle's
// file name without extension when there is none. None for a name that would leave that folder.
std::optional<std::filesystem::path> mainExecutablePath(const std::filesystem::path& bundle,
                                                        const std::optional<std::string>& executableName);

} // namespace CastwardenKit::CodeSignatureReader
