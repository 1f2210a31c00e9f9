// Signer names from Mach-O code signatures: thin and fat files, the leaf choice, and broken input.
#include "CastwardenKit/CodeSignatureReader.h"

#include "support/BundleBuilder.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

using namespace CastwardenKit;
using namespace CastwardenTest;

namespace {

// Subject common name of the cached identity. Every signed file built from acme() must read back
// as exactly this text.
const std::string acmeName = "Developer ID Application: Acme Corp (ABCDE12345)";

// Made on first use and kept in a function-local static. Each test that calls it gets the same
// identity and certificate.
const SigningIdentity& acme() {
    static const SigningIdentity identity = makeSelfSignedIdentity(acmeName);
    return identity;
}

// A SuperBlob whose CMS slot holds a signature by acme() over 256 bytes of 0x90.
Bytes acmeSuperBlob() {
    return superBlob(cmsSignature(acme(), Bytes(256, 0x90)));
}

// Shorthand for a thin Mach-O with the given word size and byte order. Passing std::nullopt gives
// the file that the tests treat as unsigned.
Bytes thin(bool is64Bit, bool littleEndian, std::optional<Bytes> signature) {
    return thinMachO({is64Bit, littleEndian, std::move(signature)});
}

// Uses the overload that reads a span in memory, so these tests need no file on disk.
std::optional<std::string> read(const Bytes& bytes) {
    return CodeSignatureReader::signerCommonName(std::span<const std::uint8_t>(bytes));
}

// Stores value least-significant byte first. at() throws std::out_of_range when the four bytes do
// not fit, so a wrong offset fails the test and does not write past the buffer.
void setLittle32(Bytes& bytes, std::size_t pos, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(pos + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// Same as setLittle32 but most-significant byte first. That is the byte order these tests use for
// SuperBlob fields and for the fat header.
void setBig32(Bytes& bytes, std::size_t pos, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(pos + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The top byte is widened to uint32_t before its shift by 24. Otherwise it would be shifted as a
// promoted int, and a high bit could land in the sign bit.
std::uint32_t little32(const Bytes& bytes, std::size_t pos) {
    return bytes.at(pos) | (bytes.at(pos + 1) << 8) | (bytes.at(pos + 2) << 16) |
           (std::uint32_t{bytes.at(pos + 3)} << 24);
}

// Layout of thinMachO(64-bit, little-endian, signed): header 32 bytes, LC_UUID, then LC_CODE_SIGNATURE.
constexpr std::size_t commandCountAt = 16;
// Offset of the load-command table's byte size in the mach header, just after the command count at
// 16.
constexpr std::size_t commandBytesAt = 20;
// 56 is the 32-byte header plus the 24 bytes of LC_UUID (an 8-byte command header and a 16-byte
// UUID).
constexpr std::size_t signatureCommandAt = 56;
// The data offset and data size follow the command's own 4-byte type and 4-byte size, at +8 and
// +12.
constexpr std::size_t signatureOffsetAt = signatureCommandAt + 8;
constexpr std::size_t signatureSizeAt = signatureCommandAt + 12;
// Inside the SuperBlob: its length and count, and the third index entry (the CMS slot).
constexpr std::size_t superLengthAt = 4;
// The SuperBlob opens with three 4-byte fields: magic, length and count. Each index entry that
// follows is 8 bytes, a type and then an offset.
constexpr std::size_t superCountAt = 8;
// 12 header bytes plus two whole entries is 28, and the third entry's offset field sits 4 bytes
// further in, at 32.
constexpr std::size_t cmsEntryOffsetAt = 12 + 2 * 8 + 4;

// Returns the subject common name of certificate 0 in the CMS certificate set, which is the first
// in DER order. The tests use it to confirm the ordering their leaf-choice cases depend on.
std::string firstCertificateName(const Bytes& der) {
    const unsigned char* cursor = der.data();
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size()));
    STACK_OF(X509)* certificates = CMS_get1_certs(cms);
    // Zero-filled so the result stays terminated. X509_NAME_get_text_by_NID writes at most sizeof
    // name bytes, the terminator included.
    char name[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(sk_X509_value(certificates, 0)), NID_commonName, name,
                              sizeof name);
    // CMS_get1_certs returns a new stack holding its own references. The stack and each
    // certificate are released together, and the CMS structure after them.
    sk_X509_pop_free(certificates, X509_free);
    CMS_ContentInfo_free(cms);
    return name;
}

// Covers both word sizes and both byte orders. It also covers fat files whose signed slice comes
// first or second, and a fat file that locates slices through 64-bit offsets.
TEST(CodeSignatureReaderTest, ReadsTheSignerOfEveryMachOLayout) {
    struct Row {
        const char* name;
        Bytes file;
    };
    const Bytes signed64 = thin(true, true, acmeSuperBlob());
    const Bytes unsignedSlice = thin(true, true, std::nullopt);
    // The "first signed slice" rows put an unsigned slice ahead. The reader must pass over a slice
    // with no signature instead of giving up on it.
    const Row rows[] = {
        {"thin 64-bit little-endian", signed64},
        {"thin 64-bit big-endian", thin(true, false, acmeSuperBlob())},
        {"thin 32-bit little-endian", thin(false, true, acmeSuperBlob())},
        {"thin 32-bit big-endian", thin(false, false, acmeSuperBlob())},
        {"fat with one signed slice", fatMachO({signed64})},
        {"fat takes the first signed slice", fatMachO({unsignedSlice, signed64})},
        {"fat with 64-bit offsets", fatMachO({unsignedSlice, signed64}, true)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(read(row.file), acmeName) << row.name;
}

TEST(CodeSignatureReaderTest, PrefersTheSignersCertificateOverOthersInTheSet) {
    // The certificate set is a DER SET OF, ordered by encoding: a shorter certificate sorts first.
    const SigningIdentity root = makeSelfSignedIdentity("R");
    // The set holds the root "R" as well as the signer's own certificate. The reader must still
    // pick the signer's certificate, not simply the first one.
    const Bytes cms = cmsSignature(acme(), Bytes(256, 0x90), {root});
    // Guards the premise. If encoding order put the signer first, the test would pass without
    // exercising the preference at all.
    ASSERT_EQ(firstCertificateName(cms), "R") << "the other certificate must come first for this test";
    const Bytes file = thin(true, true, superBlob(cms));
    EXPECT_EQ(read(file), acmeName);

    // Without the signer's own certificate, a lone certificate is the leaf.
    const Bytes withoutSigner = cmsSignature(acme(), Bytes(256, 0x90), {root}, false);
    EXPECT_EQ(read(thin(true, true, superBlob(withoutSigner))), "R");
}

// The signer's own certificate is never in the set, so the name must come from the set alone.
// Exactly one certificate that issues none of the others yields its name. Two such certificates,
// as in the stranger rows, yield none.
TEST(CodeSignatureReaderTest, WithoutTheSignersCertificateTheChainsLeafNamesTheSignature) {
    const SigningIdentity root = makeSelfSignedIdentity("R");
    const SigningIdentity intermediate = makeIssuedIdentity("Developer ID Certification Authority", root, 3);
    const SigningIdentity leaf = makeIssuedIdentity(acmeName, intermediate, 4);
    const SigningIdentity stranger = makeSelfSignedIdentity("Q", 5);
    const struct {
        const char* name;
        std::vector<SigningIdentity> set;
        std::optional<std::string> expected;
    } rows[] = {
        {"root sorts first, leaf wins", {root, intermediate, leaf}, acmeName},
        {"two unrelated certificates: no single leaf", {root, stranger}, std::nullopt},
        {"a chain and a stranger: two leaves", {root, leaf, intermediate, stranger}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh self-signed signer that is not in row.set. Its name must never be the answer.
        const Bytes cms =
            cmsSignature(makeSelfSignedIdentity("Unlisted signer", 9), Bytes(256, 0x90), row.set, false);
        EXPECT_EQ(read(thin(true, true, superBlob(cms))), row.expected);
    }
    // Premise check. The root must sort first, or the "leaf wins" row could pass by taking the
    // first certificate.
    ASSERT_EQ(firstCertificateName(cmsSignature(acme(), Bytes(256, 0x90), {root, intermediate, leaf}, false)),
              "R")
        << "the root must come first for this test";
}

// The subject gets a second CN: "Inner" is appended at the end (loc -1) after "Outer". The reader
// must return the last and most specific entry.
TEST(CodeSignatureReaderTest, TakesTheMostSpecificCommonName) {
    SigningIdentity identity = makeSelfSignedIdentity("Outer");
    X509_NAME* subject = X509_get_subject_name(identity.certificate.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Inner"),
                               -1, -1, 0);
    // Re-signs the certificate, because editing the subject leaves its old signature stale.
    X509_sign(identity.certificate.get(), identity.key.get(), EVP_sha256());
    EXPECT_EQ(read(thin(true, true, superBlob(cmsSignature(identity, Bytes(16, 1))))), "Inner");
}

TEST(CodeSignatureReaderTest, BrokenOrMissingSignaturesGiveNone) {
    const Bytes good = thin(true, true, acmeSuperBlob());
    // File offset of the SuperBlob, read back from the signature command's data offset. The
    // patches below use it to aim at SuperBlob fields.
    const std::size_t super = little32(good, signatureOffsetAt);
    // Returns an edited copy, leaving good intact for every other row.
    const auto patched = [&good](auto change) {
        Bytes copy = good;
        change(copy);
        return copy;
    };
    struct Row {
        const char* name;
        Bytes file;
    };
    Bytes corruptCMS = good;
    // XORs every seventh byte, from 80 bytes into the SuperBlob to the end of the file. The Mach-O
    // header and load commands stay untouched.
    for (std::size_t i = super + 80; i < corruptCMS.size(); i += 7)
        corruptCMS[i] ^= 0x5A;
    const Row rows[] = {
        {"empty input", {}},
        {"text, not Mach-O", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}},
        {"unsigned", thin(true, true, std::nullopt)},
        {"ad-hoc: empty CMS wrapper", thin(true, true, superBlob(Bytes{}))},
        {"SuperBlob without a CMS slot", thin(true, true, superBlob(std::nullopt))},
        {"CMS bytes that are not DER", thin(true, true, superBlob(Bytes(64, 0x30)))},
        {"corrupted CMS", corruptCMS},
        {"signature offset past the end",
         patched([](Bytes& b) { setLittle32(b, signatureOffsetAt, 0x7fffffff); })},
        {"signature size past the end",
         patched([](Bytes& b) { setLittle32(b, signatureSizeAt, 0xffffffff); })},
        {"load command of size zero", patched([](Bytes& b) { setLittle32(b, signatureCommandAt + 4, 0); })},
        {"load command larger than the table",
         patched([](Bytes& b) { setLittle32(b, signatureCommandAt + 4, 0x1000); })},
        {"huge command count", patched([](Bytes& b) { setLittle32(b, commandCountAt, 0xffffffff); })},
        {"huge command table", patched([](Bytes& b) { setLittle32(b, commandBytesAt, 0xfffffff0); })},
        {"wrong SuperBlob magic", patched([super](Bytes& b) { setBig32(b, super, 0xfade0c00); })},
        {"SuperBlob count past its length",
         patched([super](Bytes& b) { setBig32(b, super + superCountAt, 5000); })},
        {"SuperBlob shorter than its index",
         patched([super](Bytes& b) { setBig32(b, super + superLengthAt, 16); })},
        {"CMS entry past the SuperBlob",
         patched([super](Bytes& b) { setBig32(b, super + cmsEntryOffsetAt, 0x00ffffff); })},
        {"fat with no slices", fatMachO({})},
        {"fat with a slice past the end",
         [&good] {
             Bytes fat = fatMachO({good});
             // The fat header is 8 bytes (magic and slice count). The first slice's offset field
             // then sits 8 bytes into its entry, at byte 16.
             setBig32(fat, 8 + 8, 0x7fffff00);
             return fat;
         }()},
        {"fat nested in fat", fatMachO({fatMachO({good})})},
        {"class file magic", Bytes{0xca, 0xfe, 0xba, 0xbe, 0x00, 0x00, 0x00, 0x41, 0, 0, 0, 0}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(read(row.file), std::nullopt) << row.name;
}

// Every prefix shorter than the whole two-slice file must give none. The loop stops before the
// full length.
TEST(CodeSignatureReaderTest, TruncatedAndScrambledFilesNeverCrash) {
    const Bytes good = fatMachO({thin(false, false, std::nullopt), thin(true, true, acmeSuperBlob())});
    for (std::size_t length = 0; length < good.size(); ++length)
        EXPECT_EQ(read(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length))), std::nullopt)
            << "prefix of " << length << " bytes";

    // A fixed seed makes all 3000 scrambled files the same on every run, so a failing round can be
    // reproduced.
    std::mt19937 random(20240501);
    std::uniform_int_distribution<std::size_t> position(0, good.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    for (int round = 0; round < 3000; ++round) {
        Bytes scrambled = good;
        // Four random positions each get a random byte. A position can repeat, and a byte can be
        // rewritten with its old value.
        for (int flips = 0; flips < 4; ++flips)
            scrambled[position(random)] = static_cast<std::uint8_t>(value(random));
        const auto name = read(scrambled);
        // A scramble may miss every field the reader parses and still produce a name. Only an
        // empty name fails. The main check is that no round crashes.
        EXPECT_TRUE(!name || !name->empty());
    }
}

// Only a regular file, reached directly or through a symlink, is read. A FIFO, a folder, a missing
// path and an empty file all give none.
TEST(CodeSignatureReaderTest, ReadsOnlyRegularFiles) {
    TemporaryFolder folder;
    const auto file = folder.path() / "Tool";
    writeFile(file, thin(true, true, acmeSuperBlob()));
    std::filesystem::create_symlink(file, folder.path() / "Link");
    const auto fifo = folder.path() / "Pipe";
    // mkfifo returns 0 on success. ASSERT ends the test if the pipe could not be made.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    writeFile(folder.path() / "Empty", Bytes{});

    EXPECT_EQ(CodeSignatureReader::signerCommonName(file), acmeName);
    EXPECT_EQ(CodeSignatureReader::signerCommonName(folder.path() / "Link"), acmeName);
    // Opening a FIFO must neither block nor read it.
    EXPECT_EQ(CodeSignatureReader::signerCommonName(fifo), std::nullopt);
    EXPECT_EQ(CodeSignatureReader::signerCommonName(folder.path()), std::nullopt);
    EXPECT_EQ(CodeSignatureReader::signerCommonName(folder.path() / "Missing"), std::nullopt);
    EXPECT_EQ(CodeSignatureReader::signerCommonName(folder.path() / "Empty"), std::nullopt);
}

// An executable name counts only if it is a single plain file name under Contents/MacOS. Any "."
// or ".." component, an absolute path or an empty name gives none. Without a name, the bundle's
// stem ("Tool" from "Tool.app") is used.
TEST(CodeSignatureReaderTest, MainExecutableStaysInsideTheBundle) {
    struct Row {
        const char* name;
        std::optional<std::string> executable;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"named executable", "Tool", "/A/Tool.app/Contents/MacOS/Tool"},
        {"no name: the bundle's file name", std::nullopt, "/A/Tool.app/Contents/MacOS/Tool"},
        {"name with spaces", "My Tool", "/A/Tool.app/Contents/MacOS/My Tool"},
        {"parent folder", "..", std::nullopt},
        {"current folder", ".", std::nullopt},
        {"climbing path", "../../../etc/passwd", std::nullopt},
        {"absolute path", "/bin/sh", std::nullopt},
        {"empty name", "", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto path = CodeSignatureReader::mainExecutablePath("/A/Tool.app", row.executable);
        EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, row.expected) << row.name;
    }
    // A trailing slash on the bundle path must not change the fallback name. The stem still comes
    // out as "Tool".
    EXPECT_EQ(CodeSignatureReader::mainExecutablePath("/A/Tool.app/", std::nullopt)->string(),
              "/A/Tool.app/Contents/MacOS/Tool");
}

} // namespace
