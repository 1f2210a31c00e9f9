// The JSON reader against nlohmann's parser on any bytes: both take or refuse the same documents, and
// tell the same events of those they take.
#include "../FuzzTarget.h"

#include "CastwardenKit/support/JSONReader.h"

#include <nlohmann/json.hpp>

#include <string>

using namespace CastwardenKit;
using nlohmann::json;

namespace {

// One line per event, numbers by their kind only: the reader hands over the literal, the other parser
// its value.
class OurEvents final : public JSONReader::Events {
public:
    std::string heard;
    bool null() override { return add("null"); }
    bool boolean(bool value) override { return add(value ? "true" : "false"); }
    bool number(std::string_view) override { return add("number"); }
    bool text(std::string& value) override { return add("text " + value); }
    bool key(std::string& name) override { return add("key " + name); }
    bool startObject() override { return add("{"); }
    bool endObject() override { return add("}"); }
    bool startArray() override { return add("["); }
    bool endArray() override { return add("]"); }

private:
    bool add(const std::string& event) {
        heard += event;
        heard += '\n';
        return true;
    }
};

class TheirEvents {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    std::string heard;
    bool null() { return add("null"); }
    bool boolean(bool value) { return add(value ? "true" : "false"); }
    bool number_integer(number_integer_t) { return add("number"); }
    bool number_unsigned(number_unsigned_t) { return add("number"); }
    bool number_float(number_float_t, const string_t&) { return add("number"); }
    bool string(string_t& value) { return add("text " + value); }
    bool binary(binary_t&) { return add("binary"); }
    bool start_object(std::size_t) { return add("{"); }
    bool key(string_t& name) { return add("key " + name); }
    bool end_object() { return add("}"); }
    bool start_array(std::size_t) { return add("["); }
    bool end_array() { return add("]"); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool add(const std::string& event) {
        heard += event;
        heard += '\n';
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = CastwardenFuzz::textOf(data, size);
    OurEvents ours;
    // Deep enough for any input libFuzzer makes; the store's own limit is tested apart.
    const bool weTake = JSONReader::read(text, ours, 100000);
    TheirEvents theirs;
    const bool theyTake = json::sax_parse(text.begin(), text.end(), &theirs);
    CastwardenFuzz::require(weTake == theyTake, "the reader takes what nlohmann takes, and nothing else");
    if (weTake)
        CastwardenFuzz::require(ours.heard == theirs.heard, "the reader tells the events nlohmann tells");
    return 0;
}
