// Reads the signer's certificate name from a Mach-O executable's embedded code signature.
#include "CastwardenKit/CodeSignatureReader.h"

#include "CastwardenKit/support/Text.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace CastwardenKit::CodeSignatureReader {

namespace {

// The magic is always read big-endian, so an image stored little-endian shows up as one of the
// "cigam" values, and signerOfImage then decodes its header and load-command words little-endian.
constexpr std::uint32_t machMagic32 = 0xfeedface;
constexpr std::uint32_t machMagic64 = 0xfeedfacf;
constexpr std::uint32_t machCigam32 = 0xcefaedfe;
constexpr std::uint32_t machCigam64 = 0xcffaedfe;
// Fat headers and their slice tables are read big-endian whatever the slices inside use.
constexpr std::uint32_t fatMagic = 0xcafebabe;
constexpr std::uint32_t fatMagic64 = 0xcafebabf;
constexpr std::uint32_t loadCommandCodeSignature = 0x1d;
// SuperBlob, index and wrapper fields are read big-endian in cmsBlob, even inside a little-endian
// image.
constexpr std::uint32_t superBlobMagic = 0xfade0cc0;
constexpr std::uint32_t blobWrapperMagic = 0xfade0b01;
// cmsBlob takes the first SuperBlob index entry of this type as the CMS wrapper and ignores any
// later one.
constexpr std::uint32_t signatureSlot = 0x10000;

// Real files stay far below these; they only keep a hostile file from costing much.
constexpr std::uint32_t maxFatSlices = 32;
// Bounds the single read that loads every load command of an image at once.
constexpr std::uint32_t maxLoadCommandBytes = 16 * 1024 * 1024;
constexpr std::uint32_t maxSuperBlobEntries = 1024;
constexpr std::uint32_t maxCMSBytes = 1024 * 1024;
// The leaf search compares every pair of certificates.
constexpr int maxFallbackCertificates = 64;

// Random access to the bytes of one file or buffer; every read is checked against its size.
class Source {
public:
    virtual ~Source() = default;
    // Every read is checked against this size. FileSource takes it from fstat at open, so bytes
    // appended later are never read.
    virtual std::uint64_t size() const = 0;
    // Exactly `length` bytes at `offset`, or none.
    virtual std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::size_t length) const = 0;
};

// Views the caller's bytes without copying them; the span must outlive every read.
class MemorySource final : public Source {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::size_t length) const override {
        // Comparing offset to size first keeps size - offset from wrapping. For example, size 100,
        // offset 90, length 20 leaves 10 < 20, so the read gives none. A zero length at offset ==
        // size gives an empty vector.
        if (offset > m_bytes.size() || m_bytes.size() - offset < length)
            return std::nullopt;
        const auto begin = m_bytes.begin() + static_cast<std::ptrdiff_t>(offset);
        return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(length));
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

// Does not own the descriptor; signerCommonName closes it after signerOf returns.
class FileSource final : public Source {
public:
    FileSource(int descriptor, std::uint64_t size) : m_descriptor(descriptor), m_size(size) {}
    std::uint64_t size() const override { return m_size; }
    std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::size_t length) const override {
        if (offset > m_size || m_size - offset < length)
            return std::nullopt;
        std::vector<std::uint8_t> bytes(length);
        std::size_t filled = 0;
        // pread may return fewer bytes than asked, so the loop resumes at offset + filled until
        // all `length` bytes are in.
        while (filled < length) {
            const ssize_t count = ::pread(m_descriptor, bytes.data() + filled, length - filled,
                                          static_cast<off_t>(offset + filled));
            // A signal interrupting the read is retried rather than treated as failure.
            if (count < 0 && errno == EINTR)
                continue;
            // A file that shrank under us, or a read error.
            if (count <= 0)
                return std::nullopt;
            filled += static_cast<std::size_t>(count);
        }
        return bytes;
    }

private:
    int m_descriptor;
    std::uint64_t m_size;
};

// The caller must guarantee four readable bytes at p; every call site indexes into a buffer whose
// length was already checked.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// High half first, as 64-bit fat entries store their offset and size.
std::uint64_t bigEndian64(const std::uint8_t* p) {
    return (std::uint64_t{bigEndian32(p)} << 32) | bigEndian32(p + 4);
}

std::uint32_t littleEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// A function-pointer deleter lets each holder name the matching OpenSSL free routine.
template <typename T> using OpenSSLPointer = std::unique_ptr<T, void (*)(T*)>;

void freeCertificates(STACK_OF(X509) * certificates) {
    // CMS_get1_certs hands back new references, so each certificate and the stack itself are
    // released.
    sk_X509_pop_free(certificates, X509_free);
}

// X.500 names run from the most general part to the most specific, so the last common name is
// the one that names the subject itself.
std::optional<std::string> commonName(X509* certificate) {
    X509_NAME* subject = X509_get_subject_name(certificate);
    if (!subject)
        return std::nullopt;
    // Keeps the last match. With common names at entries 1 and 4, index ends at 4.
    int index = -1;
    for (int next = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); next >= 0;
         next = X509_NAME_get_index_by_NID(subject, NID_commonName, next))
        index = next;
    if (index < 0)
        return std::nullopt;
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* text = nullptr;
    // A negative length means the conversion failed; text, if allocated, still belongs to OpenSSL
    // and is freed below.
    const int length = data ? ASN1_STRING_to_UTF8(&text, data) : -1;
    if (length <= 0) {
        OPENSSL_free(text);
        return std::nullopt;
    }
    // A name that sanitizes to nothing is reported as no name.
    std::string name = Text::sanitizedUTF8(std::string_view(reinterpret_cast<const char*>(text), length));
    OPENSSL_free(text);
    if (name.empty())
        return std::nullopt;
    return name;
}

// The one certificate of the set that issued none of the others; none when there is no single one.
X509* chainLeaf(STACK_OF(X509) * certificates) {
    // The count cap bounds the pairwise search: at most 64 × 63 = 4032 name comparisons.
    X509* leaf = nullptr;
    const int count = sk_X509_num(certificates);
    if (count > maxFallbackCertificates)
        return nullptr;
    for (int i = 0; i < count; ++i) {
        X509* candidate = sk_X509_value(certificates, i);
        bool issuedAnother = false;
        for (int j = 0; j < count && !issuedAnother; ++j)
            issuedAnother =
                j != i && X509_NAME_cmp(X509_get_subject_name(candidate),
                                        X509_get_issuer_name(sk_X509_value(certificates, j))) == 0;
        if (issuedAnother)
            continue;
        // A second certificate that issued nothing makes the leaf ambiguous, so no name is
        // returned.
        if (leaf)
            return nullptr;
        leaf = candidate;
    }
    return leaf;
}

std::optional<std::string> signerNameFromCMS(const std::vector<std::uint8_t>& der) {
    const unsigned char* cursor = der.data();
    // d2i takes a long length and advances cursor; any bytes after the first structure are
    // ignored.
    OpenSSLPointer<CMS_ContentInfo> cms(d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(der.size())),
                                        CMS_ContentInfo_free);
    // Only signed-data content carries signer certificates.
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        return std::nullopt;
    OpenSSLPointer<STACK_OF(X509)> certificates(CMS_get1_certs(cms.get()), freeCertificates);
    if (!certificates || sk_X509_num(certificates.get()) <= 0)
        return std::nullopt;

    // The signer names its certificate by issuer and serial (or key identifier).
    STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
    // Only the first SignerInfo is matched. When no embedded certificate matches it, the
    // chain-leaf search below is used instead.
    if (signers && sk_CMS_SignerInfo_num(signers) > 0) {
        CMS_SignerInfo* signer = sk_CMS_SignerInfo_value(signers, 0);
        for (int i = 0; i < sk_X509_num(certificates.get()); ++i) {
            X509* candidate = sk_X509_value(certificates.get(), i);
            // A matching certificate whose common name cannot be read yields none, without falling
            // back to the leaf search.
            if (CMS_SignerInfo_cert_cmp(signer, candidate) == 0)
                return commonName(candidate);
        }
    }
    // DER sorts the set, so its first certificate may be the root authority's.
    X509* leaf = chainLeaf(certificates.get());
    if (!leaf)
        return std::nullopt;
    return commonName(leaf);
}

// The CMS blob of the SuperBlob at `offset` (at most `available` bytes long), or none.
std::optional<std::vector<std::uint8_t>> cmsBlob(const Source& source, std::uint64_t offset,
                                                 std::uint64_t available) {
    // The 12-byte header holds magic, total length and index entry count.
    if (available < 12)
        return std::nullopt;
    const auto header = source.read(offset, 12);
    if (!header || bigEndian32(header->data()) != superBlobMagic)
        return std::nullopt;
    // The declared length is clamped to the bytes the load command grants. A blob claiming 5000
    // bytes inside a 4000-byte region is treated as 4000 long.
    const std::uint64_t length = std::min<std::uint64_t>(bigEndian32(header->data() + 4), available);
    const std::uint32_t count = bigEndian32(header->data() + 8);
    // Each index entry is 8 bytes and must fit after the header. With length 100, at most (100 -
    // 12) / 8 = 11 entries are allowed.
    if (length < 12 || count > maxSuperBlobEntries || count > (length - 12) / 8)
        return std::nullopt;
    const auto index = source.read(offset + 12, std::size_t{count} * 8);
    if (!index)
        return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = index->data() + std::size_t{i} * 8;
        if (bigEndian32(entry) != signatureSlot)
            continue;
        const std::uint64_t blobOffset = bigEndian32(entry + 4);
        // Blob offsets are relative to the SuperBlob's start, and the 8-byte wrapper header must
        // fit inside its length.
        if (blobOffset > length || length - blobOffset < 8)
            return std::nullopt;
        const auto blobHeader = source.read(offset + blobOffset, 8);
        if (!blobHeader || bigEndian32(blobHeader->data()) != blobWrapperMagic)
            return std::nullopt;
        const std::uint64_t blobLength = bigEndian32(blobHeader->data() + 4);
        // An ad-hoc signature carries an empty wrapper: no signer.
        if (blobLength <= 8 || blobLength > length - blobOffset || blobLength - 8 > maxCMSBytes)
            return std::nullopt;
        return source.read(offset + blobOffset + 8, static_cast<std::size_t>(blobLength - 8));
    }
    return std::nullopt;
}

// The signer of one thin Mach-O image that starts at `base` and is `size` bytes long.
std::optional<std::string> signerOfImage(const Source& source, std::uint64_t base, std::uint64_t size) {
    // 28 bytes cover the 32-bit header. A 64-bit header's extra 4 bytes are skipped through
    // headerSize and never read.
    const auto start = source.read(base, 28);
    if (!start)
        return std::nullopt;
    const std::uint32_t magic = bigEndian32(start->data());
    bool littleEndian = false;
    std::uint64_t headerSize = 28;
    switch (magic) {
    case machMagic32:
        break;
    case machMagic64:
        headerSize = 32;
        break;
    case machCigam32:
        littleEndian = true;
        break;
    case machCigam64:
        littleEndian = true;
        headerSize = 32;
        break;
    default:
        return std::nullopt;
    }
    const auto word = [littleEndian](const std::uint8_t* p) {
        return littleEndian ? littleEndian32(p) : bigEndian32(p);
    };
    // In a Mach-O header these words are the load-command count and their total byte size.
    const std::uint32_t commandCount = word(start->data() + 16);
    const std::uint32_t commandBytes = word(start->data() + 20);
    // Every load command is at least 8 bytes, so more commands than commandBytes / 8 cannot fit.
    // headerSize is checked against size before the subtraction so it cannot wrap.
    if (commandBytes > maxLoadCommandBytes || headerSize > size || commandBytes > size - headerSize ||
        commandCount > commandBytes / 8)
        return std::nullopt;
    const auto commands = source.read(base + headerSize, commandBytes);
    if (!commands)
        return std::nullopt;

    std::size_t position = 0;
    for (std::uint32_t i = 0; i < commandCount; ++i) {
        // Leaves room for the 8-byte kind/size prefix before reading it.
        if (commandBytes - position < 8)
            return std::nullopt;
        const std::uint8_t* command = commands->data() + position;
        const std::uint32_t kind = word(command);
        const std::uint32_t commandSize = word(command + 4);
        // A size under 8 would stop the position from advancing, and a larger one must stay within
        // the loaded commands.
        if (commandSize < 8 || commandSize > commandBytes - position)
            return std::nullopt;
        // The first code-signature command decides the result; a malformed one ends the search
        // instead of moving on.
        if (kind == loadCommandCodeSignature) {
            if (commandSize < 16)
                return std::nullopt;
            const std::uint64_t dataOffset = word(command + 8);
            const std::uint64_t dataSize = word(command + 12);
            // The signature's offset is relative to the image start, which inside a fat file is
            // the slice offset.
            if (dataOffset > size || dataSize > size - dataOffset)
                return std::nullopt;
            const auto blob = cmsBlob(source, base + dataOffset, dataSize);
            if (!blob)
                return std::nullopt;
            return signerNameFromCMS(*blob);
        }
        position += commandSize;
    }
    return std::nullopt;
}

// Narrow slice entries are 20 bytes with 32-bit offset and size; wide entries are 32 bytes with
// 64-bit fields.
std::optional<std::string> signerOfFat(const Source& source, bool wide) {
    const auto header = source.read(0, 8);
    if (!header)
        return std::nullopt;
    const std::uint32_t sliceCount = bigEndian32(header->data() + 4);
    // A Java class file shares the magic; its version numbers make the count far too large.
    if (sliceCount == 0 || sliceCount > maxFatSlices)
        return std::nullopt;
    const std::size_t entrySize = wide ? 32 : 20;
    // The count cap limits this read to at most 32 × 32 = 1024 bytes.
    const auto table = source.read(8, sliceCount * entrySize);
    if (!table)
        return std::nullopt;
    for (std::uint32_t i = 0; i < sliceCount; ++i) {
        const std::uint8_t* entry = table->data() + i * entrySize;
        const std::uint64_t offset = wide ? bigEndian64(entry + 8) : bigEndian32(entry + 8);
        const std::uint64_t size = wide ? bigEndian64(entry + 16) : bigEndian32(entry + 12);
        // A slice lying outside the file is skipped rather than failing the whole file; the first
        // slice that yields a name wins.
        if (offset > source.size() || size > source.size() - offset)
            continue;
        if (auto name = signerOfImage(source, offset, size))
            return name;
    }
    return std::nullopt;
}

std::optional<std::string> signerOf(const Source& source) {
    const auto start = source.read(0, 4);
    if (!start)
        return std::nullopt;
    std::optional<std::string> name;
    switch (bigEndian32(start->data())) {
    case fatMagic:
        name = signerOfFat(source, false);
        break;
    case fatMagic64:
        name = signerOfFat(source, true);
        break;
    default:
        // Any other magic is tried as a thin image, which rejects unrecognised magic itself.
        name = signerOfImage(source, 0, source.size());
        break;
    }
    // Failed parses leave reasons on this thread's OpenSSL error queue; nobody reads them.
    ERR_clear_error();
    return name;
}

} // namespace

std::optional<std::string> signerCommonName(std::span<const std::uint8_t> machO) {
    try {
        // Exceptions such as allocation failure become no name.
        return signerOf(MemorySource(machO));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> signerCommonName(const std::filesystem::path& executable) {
    // O_NONBLOCK so that opening a FIFO returns at once; the type is checked on the open descriptor.
    const int descriptor = ::open(executable.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return std::nullopt;
    std::optional<std::string> name;
    struct stat status {};
    // Only non-empty regular files are parsed; directories, devices and FIFOs give no name.
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        try {
            name = signerOf(FileSource(descriptor, static_cast<std::uint64_t>(status.st_size)));
        } catch (...) {
            name.reset();
        }
    }
    ::close(descriptor);
    return name;
}

// Without CFBundleExecutable the bundle's stem is used. "/Applications/Foo.app/" is trimmed to
// "/Applications/Foo.app", giving ".../Foo.app/Contents/MacOS/Foo". Without the trimming, the stem
// of a path ending in "/" would be empty.
std::optional<std::filesystem::path> mainExecutablePath(const std::filesystem::path& bundle,
                                                        const std::optional<std::string>& executableName) {
    std::string name;
    if (executableName) {
        name = *executableName;
    } else {
        std::string bundleName = bundle.string();
        while (bundleName.size() > 1 && bundleName.back() == '/')
            bundleName.pop_back();
        name = std::filesystem::path(bundleName).stem().string();
    }
    // The name comes from the bundle's own Info.plist: it must stay a plain file name.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    return bundle / "Contents" / "MacOS" / name;
}

} // namespace CastwardenKit::CodeSignatureReader
