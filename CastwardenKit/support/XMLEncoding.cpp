// Expat reads an encoding of its own from a table of the 256 bytes: a byte is a character, a byte no
// character begins with, or the first of a sequence of two to four whose character it asks for.
// The table is learned from ICU's converter by trying bytes, once for each encoding.
#include "CastwardenKit/support/XMLEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace CastwardenKit {

namespace {

using Converter = std::unique_ptr<UConverter, void (*)(UConverter*)>;

// Expat's form: a character's code, -1 for no character, -n for the first of n bytes.
using ByteTable = std::array<int, 256>;

enum class Reading { character, incomplete, none };

// What the bytes read as: one character of the basic plane (in `code`), the start of a longer
// sequence, or nothing (unassigned or malformed bytes, more than one character, or one beyond the
// basic plane, which expat's tables cannot hold).
Reading readBytes(UConverter* converter, const char* bytes, int count, int& code) {
    UErrorCode status = U_ZERO_ERROR;
    UChar out[4];
    ucnv_resetToUnicode(converter);
    const int32_t length = ucnv_toUChars(converter, out, 4, bytes, count, &status);
    if (status == U_TRUNCATED_CHAR_FOUND)
        return Reading::incomplete;
    if (U_FAILURE(status) || length != 1 || U16_IS_SURROGATE(out[0]))
        return Reading::none;
    code = out[0];
    return Reading::character;
}

// The longest sequence tried is three bytes: EUC-JP's longest. Encodings whose characters take four
// (GB18030's, EUC-TW's) read those as malformed, and the parse fails where one stands.
ByteTable learnTable(UConverter* converter) {
    ByteTable table;
    for (int first = 0; first < 256; ++first) {
        char bytes[3] = {static_cast<char>(first), 0, 0};
        int code = -1;
        const Reading alone = readBytes(converter, bytes, 1, code);
        table[first] = alone == Reading::character ? code : -1;
        if (alone != Reading::incomplete)
            continue;
        for (int second = 0; second < 256 && table[first] == -1; ++second) {
            bytes[1] = static_cast<char>(second);
            const Reading pair = readBytes(converter, bytes, 2, code);
            if (pair == Reading::character)
                table[first] = -2;
            for (int third = 0; pair == Reading::incomplete && third < 256 && table[first] == -1; ++third) {
                bytes[2] = static_cast<char>(third);
                if (readBytes(converter, bytes, 3, code) == Reading::character)
                    table[first] = -3;
            }
        }
    }
    return table;
}

// The table of the converter's encoding, learned at its first use in the process.
std::shared_ptr<const ByteTable> tableFor(UConverter* converter) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const ByteTable>> tables;
    UErrorCode status = U_ZERO_ERROR;
    const std::string name = ucnv_getName(converter, &status);
    if (U_FAILURE(status))
        return nullptr;
    std::lock_guard lock(mutex);
    std::shared_ptr<const ByteTable>& table = tables[name];
    if (!table)
        table = std::make_shared<const ByteTable>(learnTable(converter));
    return table;
}

// What a sequence's character is read with: the parse's own converter, as one may not serve two
// threads at once.
struct Sequences {
    Converter converter;
    std::shared_ptr<const ByteTable> table;
};

int XMLCALL convertSequence(void* data, const char* bytes) {
    auto* sequences = static_cast<Sequences*>(data);
    const int count = -(*sequences->table)[static_cast<unsigned char>(*bytes)];
    int code = -1;
    return readBytes(sequences->converter.get(), bytes, count, code) == Reading::character ? code : -1;
}

void XMLCALL releaseSequences(void* data) {
    delete static_cast<Sequences*>(data);
}

} // namespace

int XMLCALL declaredEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &status), ucnv_close);
    if (U_FAILURE(status) || !converter || ucnv_getMinCharSize(converter.get()) != 1)
        return XML_STATUS_ERROR;
    // A byte's meaning must not hang on the bytes before it: the ISO-2022 families, HZ, UTF-7 and the
    // like shift between character sets.
    const bool multiByte = ucnv_getMaxCharSize(converter.get()) > 1;
    const UConverterType type = ucnv_getType(converter.get());
    if (multiByte && type != UCNV_DBCS && type != UCNV_MBCS)
        return XML_STATUS_ERROR;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return XML_STATUS_ERROR;
    std::shared_ptr<const ByteTable> table = tableFor(converter.get());
    if (!table)
        return XML_STATUS_ERROR;
    std::copy(table->begin(), table->end(), info->map);
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    if (multiByte) {
        info->data = new Sequences{std::move(converter), std::move(table)};
        info->convert = &convertSequence;
        info->release = &releaseSequences;
    }
    return XML_STATUS_OK;
}

} // namespace CastwardenKit
