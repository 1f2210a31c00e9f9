// The code-signature reader on any bytes taken for a Mach-O file.
#include "../FuzzTarget.h"

#include "CastwardenKit/CodeSignatureReader.h"

using namespace CastwardenKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto name = CodeSignatureReader::signerCommonName(std::span<const std::uint8_t>(data, size)))
        CastwardenFuzz::require(!name->empty(), "a signer name is never empty");
    return 0;
}
