// libcurl, loaded at its first use rather than with the program, and called through one table.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

namespace CastwardenKit {

// The libcurl functions this program calls, each resolved from the loaded library. Nothing calls
// libcurl by its own names: the program is not linked against it.
struct CurlLibrary {
    CURLcode (*globalInit)(long flags) = nullptr;
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL* handle, CURLoption option, ...) = nullptr;
    CURLcode (*easyPerform)(CURL* handle) = nullptr;
    void (*easyCleanup)(CURL* handle) = nullptr;
    CURLcode (*easyGetinfo)(CURL* handle, CURLINFO info, ...) = nullptr;
    void (*easyReset)(CURL* handle) = nullptr;
    const char* (*easyStrerror)(CURLcode code) = nullptr;
    curl_slist* (*slistAppend)(curl_slist* list, const char* text) = nullptr;
    void (*slistFreeAll)(curl_slist* list) = nullptr;
    void (*freeString)(void* pointer) = nullptr;
    CURLU* (*url)() = nullptr;
    void (*urlCleanup)(CURLU* handle) = nullptr;
    CURLUcode (*urlSet)(CURLU* handle, CURLUPart part, const char* text, unsigned int flags) = nullptr;
    CURLUcode (*urlGet)(CURLU* handle, CURLUPart part, char** text, unsigned int flags) = nullptr;
    CURLM* (*multiInit)() = nullptr;
    CURLMcode (*multiAddHandle)(CURLM* multi, CURL* handle) = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM* multi, CURL* handle) = nullptr;
    CURLMcode (*multiCleanup)(CURLM* multi) = nullptr;
    CURLMsg* (*multiInfoRead)(CURLM* multi, int* remaining) = nullptr;
    CURLMcode (*multiSetopt)(CURLM* multi, CURLMoption option, ...) = nullptr;
    CURLMcode (*multiSocketAction)(CURLM* multi, curl_socket_t socket, int events, int* running) = nullptr;

    // The loaded and initialised library, loaded at the first call from whichever thread makes it; none
    // when it cannot be loaded, and then `loadProblem` says why.
    static const CurlLibrary* load();
    // Why libcurl could not be loaded, said so that a user can act on it; none once it is loaded. Loads
    // it when it is not yet.
    static std::optional<std::string> loadProblem();

    // The variadic calls with the argument as the very type libcurl reads for the option; an option
    // of another kind is refused (CURLE_BAD_FUNCTION_ARGUMENT) rather than read as the wrong type.
    CURLcode setInteger(CURL* handle, CURLoption option, long value) const;
    CURLcode setOffset(CURL* handle, CURLoption option, curl_off_t value) const;
    CURLcode setText(CURL* handle, CURLoption option, const char* text) const;
    CURLcode setList(CURL* handle, CURLoption option, curl_slist* list) const;
    CURLcode setData(CURL* handle, CURLoption option, void* data) const;
    template <typename Result, typename... Arguments>
    CURLcode setCallback(CURL* handle, CURLoption option, Result (*callback)(Arguments...)) const {
        if (!isCallbackOption(option))
            return CURLE_BAD_FUNCTION_ARGUMENT;
        return easySetopt(handle, option, callback);
    }

    CURLMcode setInteger(CURLM* multi, CURLMoption option, long value) const;
    CURLMcode setData(CURLM* multi, CURLMoption option, void* data) const;
    template <typename Result, typename... Arguments>
    CURLMcode setCallback(CURLM* multi, CURLMoption option, Result (*callback)(Arguments...)) const {
        if (!isCallbackOption(option))
            return CURLM_BAD_FUNCTION_ARGUMENT;
        return multiSetopt(multi, option, callback);
    }

    CURLcode getInteger(CURL* handle, CURLINFO info, long* value) const;
    CURLcode getOffset(CURL* handle, CURLINFO info, curl_off_t* value) const;

private:
    static bool isCallbackOption(int option) {
        return option >= CURLOPTTYPE_FUNCTIONPOINT && option < CURLOPTTYPE_OFF_T;
    }
};

} // namespace CastwardenKit
