// A strict JSON text read as a stream of events, without a document tree: for large documents of a
// known shape, such as the tracked-app store.
#pragma once

#include <string>
#include <string_view>

namespace CastwardenKit::JSONReader {

// What a reader hears of a document, in document order. Each returns false to stop the reading,
// which then refuses the document. Texts and keys are decoded (escapes resolved) and valid UTF-8;
// a number is given as it is written.
class Events {
public:
    virtual ~Events() = default;
    virtual bool null() = 0;
    virtual bool boolean(bool value) = 0;
    virtual bool number(std::string_view literal) = 0;
    virtual bool text(std::string& value) = 0;
    virtual bool key(std::string& name) = 0;
    virtual bool startObject() = 0;
    virtual bool endObject() = 0;
    virtual bool startArray() = 0;
    virtual bool endArray() = 0;
};

// Reads one JSON text (RFC 8259: one value, white space around it, UTF-8 throughout, a byte order mark
// allowed ahead of it and anything after a zero byte that follows it) and tells `events` what it holds. False when the text is not such a document,
// nests deeper than `maximumDepth` arrays and objects, or a handler stopped it. Never throws for bad
// input.
bool read(std::string_view document, Events& events, int maximumDepth = 512);

} // namespace CastwardenKit::JSONReader
