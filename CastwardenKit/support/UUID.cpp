// UUID parsing, formatting and random generation.
#include "CastwardenKit/support/UUID.h"

#include "CastwardenKit/support/Text.h"

#include <openssl/rand.h>

#include <random>

namespace CastwardenKit {

std::optional<UUID> UUID::fromString(std::string_view text) {
    // With the length fixed at 36, text[i + 1] stays in range, since no digit pair straddles a
    // hyphen position.
    if (text.size() != 36)
        return std::nullopt;
    UUID uuid;
    std::size_t byteIndex = 0;
    // Positions 8, 13, 18 and 23 must be hyphens; the other 32 characters are read in pairs, high
    // digit first, and fill all 16 bytes.
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        const int high = Text::hexDigitValue(text[i]);
        const int low = Text::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        uuid.bytes[byteIndex++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return uuid;
}

UUID UUID::random() {
    UUID uuid;
    if (RAND_bytes(uuid.bytes.data(), static_cast<int>(uuid.bytes.size())) != 1) {
        // The system generator is the fallback should OpenSSL's be unavailable.
        std::random_device device;
        for (auto& byte : uuid.bytes)
            byte = static_cast<std::uint8_t>(device());
    }
    // Sets the version nibble of byte 6 to 4 and the top two bits of byte 8 to 10 (the RFC 4122
    // variant), leaving 122 random bits.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid;
}

std::string UUID::uuidString() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A hyphen before bytes 4, 6, 8 and 10 produces the 8-4-4-4-12 groups; each byte is
        // written as two digits, high nibble first.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace CastwardenKit
