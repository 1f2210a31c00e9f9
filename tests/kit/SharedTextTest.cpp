// Shared text: compares and hashes as its text wherever it is stored; slices share and keep the storage.
#include "CastwardenKit/support/SharedText.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

using namespace CastwardenKit;

namespace {

TEST(SharedTextTest, ComparesAndHashesAsItsText) {
    const SharedText document(std::string("<rss><item>a</item></rss>"));
    const SharedText slice = document.slice(5, 14);
    const SharedText owned(std::string("<item>a</item>"));
    EXPECT_EQ(slice, owned);
    EXPECT_EQ(slice, std::string("<item>a</item>"));
    EXPECT_EQ(slice, "<item>a</item>");
    EXPECT_NE(slice, document);
    EXPECT_NE(slice, "<item>b</item>");
    EXPECT_EQ(SharedText(), "");
    EXPECT_EQ(SharedText(), SharedText(std::string()));
    // The same hash as std::string, so records hash as they did when they held strings.
    EXPECT_EQ(std::hash<SharedText>{}(slice), std::hash<std::string>{}("<item>a</item>"));
    const std::unordered_set<SharedText> set{slice, owned, document};
    EXPECT_EQ(set.size(), 2u);
}

TEST(SharedTextTest, SlicesShareTheStorageAndKeepItAlive) {
    SharedText slice;
    {
        const SharedText document(std::string("0123456789"));
        slice = document.slice(2, 5);
        EXPECT_EQ(slice.storage(), document.storage());
        EXPECT_EQ(slice.data(), document.data() + 2);
        struct Case {
            std::size_t offset, length;
            const char* text;
        };
        // Clamped like std::string_view::substr, but an offset past the end gives the empty text.
        for (const Case& c : {Case{0, std::string::npos, "0123456789"}, Case{8, 10, "89"}, Case{10, 1, ""},
                              Case{12, 1, ""}, Case{3, 0, ""}})
            EXPECT_EQ(document.slice(c.offset, c.length), c.text) << c.offset << "+" << c.length;
    }
    const SharedText copy = slice;
    EXPECT_EQ(copy, "23456");
    EXPECT_EQ(copy.data(), slice.data());
    EXPECT_EQ(slice.storage().use_count(), 2);
    EXPECT_EQ(slice.slice(1, 2), "34");
}

} // namespace
