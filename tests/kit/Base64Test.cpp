// Strict Base64 decoding and encoding.
#include "CastwardenKit/support/Base64.h"

#include <gtest/gtest.h>

using namespace CastwardenKit;

namespace {

std::string decodedText(std::string_view text) {
    auto bytes = Base64::decodeStrict(text);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

TEST(Base64Test, DecodesValidText) {
    EXPECT_EQ(decodedText(""), "");
    EXPECT_EQ(decodedText("Zg=="), "f");
    EXPECT_EQ(decodedText("Zm8="), "fo");
    EXPECT_EQ(decodedText("Zm9v"), "foo");
    EXPECT_EQ(decodedText("Zm9vYmFy"), "foobar");
    // Bytes 0xfb, 0xff and 0xbf need the two symbols '+' and '/', which are the last two of the
    // standard alphabet.
    EXPECT_EQ(decodedText("+/+/"), "\xfb\xff\xbf");
}

// Each entry breaks exactly one strict rule: padding missing, partial or surplus; padding before
// the end; white space anywhere; or the URL-safe letters '-' and '_'.
TEST(Base64Test, RejectsAnythingNotStrict) {
    for (const char* bad :
         {"Zg", "Zg=", "Zm9", "Z===", "Zg==Zg==", "Zm=v", " Zm9v", "Zm9v\n", "Zm 9v", "Zm9-", "Zm9_", "===="})
        EXPECT_FALSE(Base64::decodeStrict(bad).has_value()) << bad;
}

TEST(Base64Test, RoundTripsEveryLength) {
    std::vector<std::uint8_t> bytes;
    // Each round encodes the bytes gathered so far before it appends one more. The first round
    // therefore tests the empty input, and lengths 0 to 69 reach every remainder modulo 3 many
    // times.
    for (int length = 0; length < 70; ++length) {
        const std::string text = Base64::encode(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(Base64::decodeStrict(text), bytes);
        bytes.push_back(static_cast<std::uint8_t>(length * 37));
    }
}

} // namespace
