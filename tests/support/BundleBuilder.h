// Builds application bundles, property lists and signed Mach-O executables in temporary folders.
// Header-only so the benchmarks can build the same bundles without linking the test library.
#pragma once

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <plist/plist.h>

#include "support/TemporaryFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace CastwardenTest {

using Bytes = std::vector<std::uint8_t>;

// Creates any missing parent folders and truncates an existing file. A failed open or write shows
// up as a failed stream and throws.
inline void writeFile(const std::filesystem::path& file, const Bytes& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

// Copies the characters unchanged as bytes; there is no newline translation, because the stream is
// binary.
inline void writeFile(const std::filesystem::path& file, const std::string& text) {
    writeFile(file, Bytes(text.begin(), text.end()));
}

// ---- Property lists ----

// A top-level value: text, a flag, or an integer (the wrong type for every key the scanner reads).
using PlistValue = std::variant<std::string, bool, std::int64_t>;
using PlistEntries = std::vector<std::pair<std::string, PlistValue>>;
enum class PlistFormat { xml, binary };

// Builds a libplist dictionary in entry order; a repeated key replaces the earlier value. Once
// set, the dictionary owns each node, so one plist_free releases them all. The serialized buffer
// is copied into Bytes before it is freed.
inline Bytes propertyListBytes(const PlistEntries& entries, PlistFormat format) {
    plist_t dictionary = plist_new_dict();
    for (const auto& [key, value] : entries) {
        plist_t node = nullptr;
        if (const auto* text = std::get_if<std::string>(&value))
            node = plist_new_string(text->c_str());
        else if (const auto* flag = std::get_if<bool>(&value))
            node = plist_new_bool(*flag ? 1 : 0);
        else
            node = plist_new_uint(static_cast<std::uint64_t>(std::get<std::int64_t>(value)));
        plist_dict_set_item(dictionary, key.c_str(), node);
    }
    char* data = nullptr;
    std::uint32_t length = 0;
    if (format == PlistFormat::binary)
        plist_to_bin(dictionary, &data, &length);
    else
        plist_to_xml(dictionary, &data, &length);
    Bytes bytes(data, data + length);
    std::free(data);
    plist_free(dictionary);
    return bytes;
}

// The smallest bundle the scanner lists: a property list with a feed address.
inline PlistEntries sparkleInfo(const std::string& name, const std::string& identifier) {
    // The feed address embeds `name`, so each bundle built here points at a distinct appcast.
    return {{"CFBundleName", name},
            {"CFBundleIdentifier", identifier},
            {"CFBundleExecutable", name},
            {"SUFeedURL", "https://example.com/" + name + "/appcast.xml"}};
}

// "<folder>/<fileName>" with Contents/Info.plist, and Contents/Frameworks/Sparkle.framework when asked.
inline std::filesystem::path makeBundle(const std::filesystem::path& folder, const std::string& fileName,
                                        const PlistEntries& info, PlistFormat format = PlistFormat::xml,
                                        bool sparkleFramework = false) {
    // writeFile creates Contents on the way.
    const std::filesystem::path bundle = folder / fileName;
    writeFile(bundle / "Contents" / "Info.plist", propertyListBytes(info, format));
    // The framework is only an empty folder, which is enough for a presence check.
    if (sparkleFramework)
        std::filesystem::create_directories(bundle / "Contents" / "Frameworks" / "Sparkle.framework");
    return bundle;
}

// ---- Certificates and CMS signatures ----

struct SigningIdentity {
    // Shared pointers with the OpenSSL free functions as deleters let identities be copied into
    // vectors and shared, with each object freed once.
    std::shared_ptr<EVP_PKEY> key;
    std::shared_ptr<X509> certificate;
};

// A self-signed P-256 certificate whose subject has the given organization and common name.
inline SigningIdentity makeSelfSignedIdentity(const std::string& commonName, long serial = 1) {
    SigningIdentity identity;
    // EVP_EC_gen returns null on failure. That case is caught by the check before signing.
    identity.key.reset(EVP_EC_gen("P-256"), EVP_PKEY_free);
    identity.certificate.reset(X509_new(), X509_free);
    X509* certificate = identity.certificate.get();
    // X509 versions are zero-based, so 2 marks a v3 certificate.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    // Valid from now for 3600*24*365 = 31,536,000 seconds, one non-leap year.
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600L * 24 * 365);
    X509_NAME* name = X509_get_subject_name(certificate);
    // Every certificate gets the organization "Test Org"; only the common name varies.
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Test Org"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // Issuer equals subject, which is what makes the certificate self-signed.
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, identity.key.get());
    if (!identity.key || X509_sign(certificate, identity.key.get(), EVP_sha256()) <= 0)
        throw std::runtime_error("cannot make a certificate");
    return identity;
}

// A P-256 certificate for `commonName` issued (and signed) by `issuer`.
inline SigningIdentity makeIssuedIdentity(const std::string& commonName, const SigningIdentity& issuer,
                                          long serial = 2) {
    // Starts from a self-signed certificate with its own key. It then names the issuer's subject
    // as issuer and re-signs with the issuer's key, replacing the self-signature. The default
    // serial 2 differs from the self-signed default of 1.
    SigningIdentity identity = makeSelfSignedIdentity(commonName, serial);
    X509* certificate = identity.certificate.get();
    X509_set_issuer_name(certificate, X509_get_subject_name(issuer.certificate.get()));
    if (X509_sign(certificate, issuer.key.get(), EVP_sha256()) <= 0)
        throw std::runtime_error("cannot issue a certificate");
    return identity;
}

// A detached CMS signature (DER) by `signer` over `content`. `extraCertificates` are added to the
// certificate set; `includeSignerCertificate` false leaves the signer's own certificate out.
inline Bytes cmsSignature(const SigningIdentity& signer, const Bytes& content,
                          const std::vector<SigningIdentity>& extraCertificates = {},
                          bool includeSignerCertificate = true) {
    BIO* data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    // CMS_DETACHED leaves the content out of the structure, and CMS_BINARY signs the bytes without
    // MIME newline conversion. CMS_NOCERTS omits the signer's certificate.
    const unsigned flags = CMS_DETACHED | CMS_BINARY | (includeSignerCertificate ? 0 : CMS_NOCERTS);
    CMS_ContentInfo* cms = CMS_sign(signer.certificate.get(), signer.key.get(), nullptr, data, flags);
    // Without streaming flags, CMS_sign reads the content at once, so the memory BIO can be freed
    // right after.
    BIO_free(data);
    if (!cms)
        throw std::runtime_error("cannot sign");
    for (const SigningIdentity& extra : extraCertificates)
        CMS_add1_cert(cms, extra.certificate.get());
    unsigned char* der = nullptr;
    // With a null output pointer, i2d allocates the DER buffer; it is copied and then released
    // with OPENSSL_free.
    const int length = i2d_CMS_ContentInfo(cms, &der);
    CMS_ContentInfo_free(cms);
    if (length <= 0)
        throw std::runtime_error("cannot encode the signature");
    Bytes bytes(der, der + length);
    OPENSSL_free(der);
    return bytes;
}

// ---- Mach-O files ----

inline void putBigEndian32(Bytes& out, std::uint32_t value) {
    // Most significant byte first: 0xfade0cc0 is written as fa de 0c c0.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void putBigEndian64(Bytes& out, std::uint64_t value) {
    // The high word first, completing an eight-byte big-endian value.
    putBigEndian32(out, static_cast<std::uint32_t>(value >> 32));
    putBigEndian32(out, static_cast<std::uint32_t>(value));
}

inline void putWord(Bytes& out, std::uint32_t value, bool littleEndian) {
    if (!littleEndian)
        return putBigEndian32(out, value);
    // Lowest byte first: 0xfeedfacf is written as cf fa ed fe.
    for (int shift = 0; shift <= 24; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline Bytes blob(std::uint32_t magic, const Bytes& payload) {
    Bytes out;
    putBigEndian32(out, magic);
    // The length counts the eight header bytes: a 4-byte payload gives 12.
    putBigEndian32(out, static_cast<std::uint32_t>(payload.size() + 8));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A code-signature SuperBlob: a code directory and requirements placeholder, then the CMS blob
// wrapper holding `cms` (empty for an ad-hoc signature); no CMS slot at all when `cms` is none.
inline Bytes superBlob(const std::optional<Bytes>& cms) {
    // Slot 0 holds a 40-byte filler code directory, and slot 2 holds a 4-byte requirements blob.
    // With `cms`, slot 0x10000 carries the CMS wrapper.
    std::vector<std::pair<std::uint32_t, Bytes>> entries = {
        {0, blob(0xfade0c02, Bytes(40, 0x11))},
        {2, blob(0xfade0c01, Bytes(4, 0))},
    };
    if (cms)
        entries.push_back({0x10000, blob(0xfade0b01, *cms)});
    Bytes index;
    Bytes body;
    // Magic, length and count take 12 bytes, plus 8 per index entry. With three entries the header
    // is 36 bytes, so blobs start at 36 (48 bytes), 84 (12 bytes) and 96.
    const std::uint32_t headerSize = 12 + static_cast<std::uint32_t>(entries.size()) * 8;
    for (const auto& [slot, content] : entries) {
        putBigEndian32(index, slot);
        // Each offset is measured from the SuperBlob's start, so it includes the header size.
        putBigEndian32(index, headerSize + static_cast<std::uint32_t>(body.size()));
        body.insert(body.end(), content.begin(), content.end());
    }
    Bytes out;
    putBigEndian32(out, 0xfade0cc0);
    putBigEndian32(out, headerSize + static_cast<std::uint32_t>(body.size()));
    putBigEndian32(out, static_cast<std::uint32_t>(entries.size()));
    out.insert(out.end(), index.begin(), index.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

struct MachOOptions {
    // Together with littleEndian, selects the header layout and the byte order of every header and
    // load-command word. The SuperBlob itself is big-endian either way.
    bool is64Bit = true;
    bool littleEndian = true;
    std::optional<Bytes> signature; // a SuperBlob, referenced by LC_CODE_SIGNATURE; none: unsigned
};

// Header, a UUID load command, LC_CODE_SIGNATURE when signed, some code bytes, the signature.
inline Bytes thinMachO(const MachOOptions& options) {
    const bool le = options.littleEndian;
    // The 64-bit header has one more word, a reserved field written below.
    const std::uint32_t headerSize = options.is64Bit ? 32 : 28;
    // LC_UUID takes 24 bytes, and LC_CODE_SIGNATURE adds 16.
    const std::uint32_t commandBytes = 24 + (options.signature ? 16 : 0);
    const std::uint32_t codeOffset = headerSize + commandBytes;
    const Bytes code(256, 0x90);
    // Rounds the signature offset up to 16. Signed 64-bit: 32+40+256 = 328, so 336. Unsigned
    // 64-bit: 32+24+256 = 312, already aligned.
    const std::uint32_t signatureOffset = (codeOffset + static_cast<std::uint32_t>(code.size()) + 15) & ~15u;

    Bytes out;
    // The magic is written in the chosen byte order, so a big-endian file starts fe ed fa cf.
    putWord(out, options.is64Bit ? 0xfeedfacf : 0xfeedface, le);
    putWord(out, options.is64Bit ? 0x0100000c : 7, le); // arm64 or i386
    putWord(out, 0, le);
    putWord(out, 2, le); // executable
    // The number of load commands: the UUID, plus the signature command when signed.
    putWord(out, options.signature ? 2 : 1, le);
    putWord(out, commandBytes, le);
    putWord(out, 0, le);
    if (options.is64Bit)
        putWord(out, 0, le);
    // Command 0x1b with size 24, then a fixed 16-byte UUID of bytes 0 to 15.
    putWord(out, 0x1b, le); // LC_UUID
    putWord(out, 24, le);
    for (int i = 0; i < 16; ++i)
        out.push_back(static_cast<std::uint8_t>(i));
    if (options.signature) {
        // Command 0x1d of 16 bytes, then the file offset and size of the SuperBlob.
        putWord(out, 0x1d, le);
        putWord(out, 16, le);
        putWord(out, signatureOffset, le);
        putWord(out, static_cast<std::uint32_t>(options.signature->size()), le);
    }
    out.insert(out.end(), code.begin(), code.end());
    // Zero padding up to the aligned offset the signature command points to.
    out.resize(signatureOffset, 0);
    if (options.signature)
        out.insert(out.end(), options.signature->begin(), options.signature->end());
    return out;
}

// A universal file of the given slices, each at a 256-byte boundary; 64-bit offsets when `wide`.
inline Bytes fatMachO(const std::vector<Bytes>& slices, bool wide = false) {
    // Each narrow entry is five 32-bit words, while a wide entry has 64-bit offset and size plus a
    // reserved word.
    const std::size_t entrySize = wide ? 32 : 20;
    // The first slice sits at the header size rounded up to 256: two narrow entries make 8+40 =
    // 48, so 256.
    std::size_t offset = (8 + slices.size() * entrySize + 255) & ~std::size_t{255};
    Bytes header;
    putBigEndian32(header, wide ? 0xcafebabf : 0xcafebabe);
    putBigEndian32(header, static_cast<std::uint32_t>(slices.size()));
    std::vector<std::size_t> offsets;
    for (const Bytes& slice : slices) {
        // Every slice is labelled with CPU type 0x0100000c and subtype 0, whatever the slice
        // holds.
        putBigEndian32(header, 0x0100000c);
        putBigEndian32(header, 0);
        if (wide) {
            putBigEndian64(header, offset);
            putBigEndian64(header, slice.size());
            // An alignment of 8 is a power of two, 2^8 = 256, matching the offsets chosen.
            putBigEndian32(header, 8);
            putBigEndian32(header, 0);
        } else {
            putBigEndian32(header, static_cast<std::uint32_t>(offset));
            putBigEndian32(header, static_cast<std::uint32_t>(slice.size()));
            putBigEndian32(header, 8);
        }
        offsets.push_back(offset);
        // The next slice starts after this one, rounded up: a 312-byte slice at 256 ends at 568,
        // so the next starts at 768.
        offset = (offset + slice.size() + 255) & ~std::size_t{255};
    }
    Bytes out = header;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        // Offsets only grow, so resize only adds zero padding up to each slice's place.
        out.resize(offsets[i], 0);
        out.insert(out.end(), slices[i].begin(), slices[i].end());
    }
    return out;
}

// A thin 64-bit little-endian executable signed by `signer` over its code bytes.
inline Bytes signedExecutable(const SigningIdentity& signer) {
    MachOOptions options;
    // Signs the same 256 bytes of 0x90 that thinMachO writes as code, in a default 64-bit
    // little-endian file.
    options.signature = superBlob(cmsSignature(signer, Bytes(256, 0x90)));
    return thinMachO(options);
}

} // namespace CastwardenTest
