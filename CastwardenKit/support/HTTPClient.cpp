// The blocking HTTP client: one request at a time on the calling thread.
#include "CastwardenKit/support/HTTPClient.h"

#include "CastwardenKit/support/HTTPExchange.h"
#include "CastwardenKit/support/Text.h"

#include <cmath>
#include <cstdio>

namespace CastwardenKit::HTTPClient {

// Every field is scanned with both names lowercased by ASCII rules, so repeated fields are joined
// in the order they are stored.
std::optional<std::string> Response::header(std::string_view name) const {
    std::optional<std::string> value;
    const std::string wanted = Text::asciiLowercased(name);
    for (const auto& [fieldName, fieldValue] : headers) {
        if (Text::asciiLowercased(fieldName) != wanted)
            continue;
        if (value)
            *value += ", " + fieldValue;
        else
            value = fieldValue;
    }
    return value;
}

Response Result::take() {
    if (error)
        std::rethrow_exception(error);
    // Moves the response out, which leaves the stored response moved-from for any later call.
    return std::move(*response);
}

std::int64_t Result::elapsedMilliseconds() const {
    // Taken as fractional milliseconds and rounded to the nearest, so 1.6 ms reports 2.
    const std::chrono::duration<double, std::milli> elapsed = finished - started;
    return static_cast<std::int64_t>(std::llround(elapsed.count()));
}

std::string describeLimit(std::uint64_t bytes) {
    constexpr std::uint64_t mebibyte = 1024ull * 1024;
    constexpr std::uint64_t gibibyte = mebibyte * 1024;
    // GiB is tested first because every GiB multiple is also a MiB multiple. A size that is not an
    // exact multiple, such as 1,572,864, falls back to bytes.
    if (bytes >= gibibyte && bytes % gibibyte == 0)
        return std::to_string(bytes / gibibyte) + " GiB";
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string describeSeconds(double seconds) {
    // Tenths at most: limits are set by people, in round numbers.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    std::string number = text;
    // For example, 0.96 prints as "1.0", loses ".0" and so reads "1 second".
    if (number.ends_with(".0"))
        number.resize(number.size() - 2);
    return number + (number == "1" ? " second" : " seconds");
}

Response send(const Request& request, std::stop_token stop) {
    HTTPExchange exchange(request, std::move(stop));
    for (;;) {
        exchange.beginHop();
        // Each round performs one hop with easyPerform and hands its code to endHop. Only a true
        // from endHop ends the loop, so every hop runs on the calling thread.
        if (exchange.endHop(exchange.curl().easyPerform(exchange.handle())))
            return exchange.takeResponse();
    }
}

Result trySend(const Request& request, std::stop_token stop) {
    Result result;
    result.started = std::chrono::steady_clock::now();
    // Catches everything send throws, an exception from the body sink included, so the error is
    // set exactly when no response was stored.
    try {
        result.response = send(request, std::move(stop));
    } catch (...) {
        result.error = std::current_exception();
    }
    result.finished = std::chrono::steady_clock::now();
    return result;
}

} // namespace CastwardenKit::HTTPClient
