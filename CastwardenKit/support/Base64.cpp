// Strict Base64 decoding and standard encoding.
#include "CastwardenKit/support/Base64.h"

#include <array>

namespace CastwardenKit::Base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps every byte value to its index in kAlphabet and every other byte, '=' among them, to -1, so
// one lookup both decodes and rejects a character.
constexpr std::array<int, 256> makeTable() {
    std::array<int, 256> table{};
    for (int& value : table)
        value = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}

constexpr std::array<int, 256> kTable = makeTable();

} // namespace

// Only the last group may hold '=', and only in its final one or two places, where it stands for
// zero bits. Any other '=' finds -1 in the table and fails the decode, so "A===" and "====" are
// both refused.
std::optional<std::vector<std::uint8_t>> decodeStrict(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = 1;
        if (text.size() >= 2 && text[text.size() - 2] == '=')
            padding = 2;
    }
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        for (std::size_t j = 0; j < 4; ++j) {
            const char ch = text[i + j];
            if (last && ch == '=' && j >= 4 - padding) {
                values[j] = 0;
                continue;
            }
            values[j] = kTable[static_cast<unsigned char>(ch)];
            if (values[j] < 0)
                return std::nullopt;
        }
        const std::uint32_t group = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        // Two padding characters leave one byte and one leaves two, so 8 characters ending in "=="
        // decode to 4 bytes.
        if (!last || padding < 2)
            out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (!last || padding < 1)
            out.push_back(static_cast<std::uint8_t>(group));
    }
    return out;
}

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
    }
    // One or two leftover bytes become a final group of four characters padded with '='. One byte
    // of 77 gives indices 19 and 16, then "==".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = bytes[i] << 16;
        if (rest == 2)
            group |= bytes[i + 1] << 8;
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace CastwardenKit::Base64
