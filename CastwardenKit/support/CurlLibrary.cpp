// libcurl, loaded when the first transfer or URL needs it rather than with the program: linked, it
// and the two dozen libraries it pulls in were loaded and relocated before main on every start, and
// the window's first frame needs none of them. These are the libcurl functions the library calls,
// each forwarding to the one of the loaded libcurl; if it cannot be loaded, every handle fails to be
// made and the callers report a transfer that could not be started.
#include "CastwardenKit/support/CurlLibrary.h"

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <dlfcn.h>
#include <mutex>

namespace {

// The library the build was linked against before, by its run-time name.
constexpr char libraryName[] = "libcurl.so.4";

struct Curl {
    CURLcode (*globalInit)(long) = nullptr;
    CURL* (*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyPerform)(CURL*) = nullptr;
    void (*easyCleanup)(CURL*) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easyReset)(CURL*) = nullptr;
    const char* (*easyStrerror)(CURLcode) = nullptr;
    curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
    void (*slistFreeAll)(curl_slist*) = nullptr;
    void (*free)(void*) = nullptr;
    CURLU* (*url)() = nullptr;
    void (*urlCleanup)(CURLU*) = nullptr;
    CURLUcode (*urlSet)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
    CURLUcode (*urlGet)(CURLU*, CURLUPart, char**, unsigned int) = nullptr;
    CURLM* (*multiInit)() = nullptr;
    CURLMcode (*multiAddHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multiCleanup)(CURLM*) = nullptr;
    CURLMsg* (*multiInfoRead)(CURLM*, int*) = nullptr;
    CURLMcode (*multiSetopt)(CURLM*, CURLMoption, ...) = nullptr;
    CURLMcode (*multiSocketAction)(CURLM*, curl_socket_t, int, int*) = nullptr;

    bool loaded = false;
    // Why it is not, when it is not.
    std::string problem;
};

template <typename Function> bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// Every function or none: a libcurl without one of them is treated as missing.
const Curl& curl() {
    static Curl loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        // Its own symbols only, so that its calls to itself never land on these forwarders.
        void* library = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* reason = ::dlerror();
            loaded.problem = std::string(libraryName) + " could not be loaded" +
                             (reason ? std::string(" (") + reason + ")" : std::string()) +
                             "; install libcurl4 (scripts/install-deps does)";
            return;
        }
        Curl found;
        const bool complete = resolve(library, "curl_global_init", found.globalInit) &&
                              resolve(library, "curl_easy_init", found.easyInit) &&
                              resolve(library, "curl_easy_setopt", found.easySetopt) &&
                              resolve(library, "curl_easy_perform", found.easyPerform) &&
                              resolve(library, "curl_easy_cleanup", found.easyCleanup) &&
                              resolve(library, "curl_easy_getinfo", found.easyGetinfo) &&
                              resolve(library, "curl_easy_reset", found.easyReset) &&
                              resolve(library, "curl_easy_strerror", found.easyStrerror) &&
                              resolve(library, "curl_slist_append", found.slistAppend) &&
                              resolve(library, "curl_slist_free_all", found.slistFreeAll) &&
                              resolve(library, "curl_free", found.free) &&
                              resolve(library, "curl_url", found.url) &&
                              resolve(library, "curl_url_cleanup", found.urlCleanup) &&
                              resolve(library, "curl_url_set", found.urlSet) &&
                              resolve(library, "curl_url_get", found.urlGet) &&
                              resolve(library, "curl_multi_init", found.multiInit) &&
                              resolve(library, "curl_multi_add_handle", found.multiAddHandle) &&
                              resolve(library, "curl_multi_remove_handle", found.multiRemoveHandle) &&
                              resolve(library, "curl_multi_cleanup", found.multiCleanup) &&
                              resolve(library, "curl_multi_info_read", found.multiInfoRead) &&
                              resolve(library, "curl_multi_setopt", found.multiSetopt) &&
                              resolve(library, "curl_multi_socket_action", found.multiSocketAction);
        if (!complete) {
            loaded.problem = std::string(libraryName) +
                             " lacks a function this program calls; install libcurl "
                             "7.62 or later";
            return;
        }
        found.loaded = true;
        loaded = found;
    });
    return loaded;
}

// An option's argument by the type its number says: the ranges are libcurl's own.
enum class Argument { integer, pointer, function, offset };

Argument argumentOf(int option) {
    if (option < CURLOPTTYPE_OBJECTPOINT)
        return Argument::integer;
    if (option < CURLOPTTYPE_FUNCTIONPOINT)
        return Argument::pointer;
    if (option < CURLOPTTYPE_OFF_T)
        return Argument::function;
    if (option < CURLOPTTYPE_BLOB)
        return Argument::offset;
    return Argument::pointer;
}

using AnyFunction = void (*)();

template <typename Result, typename Handle, typename Option>
Result forwardOption(Result (*setopt)(Handle*, Option, ...), Handle* handle, Option option,
                     va_list arguments) {
    switch (argumentOf(int(option))) {
    case Argument::integer:
        return setopt(handle, option, va_arg(arguments, long));
    case Argument::pointer:
        return setopt(handle, option, va_arg(arguments, void*));
    case Argument::function:
        return setopt(handle, option, va_arg(arguments, AnyFunction));
    case Argument::offset:
        return setopt(handle, option, va_arg(arguments, curl_off_t));
    }
    return setopt(handle, option, va_arg(arguments, void*));
}

} // namespace

std::optional<std::string> CastwardenKit::curlLoadProblem() {
    const Curl& library = curl();
    if (library.loaded)
        return std::nullopt;
    return library.problem;
}

extern "C" {

CURLcode curl_global_init(long flags) {
    const Curl& library = curl();
    return library.loaded ? library.globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
    const Curl& library = curl();
    return library.loaded ? library.easyInit() : nullptr;
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    const Curl& library = curl();
    if (!library.loaded)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    const CURLcode result = forwardOption(library.easySetopt, handle, option, arguments);
    va_end(arguments);
    return result;
}

CURLcode curl_easy_perform(CURL* handle) {
    const Curl& library = curl();
    return library.loaded ? library.easyPerform(handle) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* handle) {
    if (const Curl& library = curl(); library.loaded)
        library.easyCleanup(handle);
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    const Curl& library = curl();
    if (!library.loaded)
        return CURLE_FAILED_INIT;
    // Every kind of information is written through a pointer.
    va_list arguments;
    va_start(arguments, info);
    void* result = va_arg(arguments, void*);
    va_end(arguments);
    return library.easyGetinfo(handle, info, result);
}

void curl_easy_reset(CURL* handle) {
    if (const Curl& library = curl(); library.loaded)
        library.easyReset(handle);
}

const char* curl_easy_strerror(CURLcode code) {
    const Curl& library = curl();
    return library.loaded ? library.easyStrerror(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const Curl& library = curl();
    return library.loaded ? library.slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (const Curl& library = curl(); library.loaded)
        library.slistFreeAll(list);
}

void curl_free(void* pointer) {
    if (const Curl& library = curl(); library.loaded)
        library.free(pointer);
}

CURLU* curl_url() {
    const Curl& library = curl();
    return library.loaded ? library.url() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
    if (const Curl& library = curl(); library.loaded)
        library.urlCleanup(handle);
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart part, const char* text, unsigned int flags) {
    const Curl& library = curl();
    return library.loaded ? library.urlSet(handle, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart part, char** text, unsigned int flags) {
    const Curl& library = curl();
    return library.loaded ? library.urlGet(handle, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLM* curl_multi_init() {
    const Curl& library = curl();
    return library.loaded ? library.multiInit() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    const Curl& library = curl();
    return library.loaded ? library.multiAddHandle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    const Curl& library = curl();
    return library.loaded ? library.multiRemoveHandle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    const Curl& library = curl();
    return library.loaded ? library.multiCleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* remaining) {
    const Curl& library = curl();
    if (!library.loaded) {
        *remaining = 0;
        return nullptr;
    }
    return library.multiInfoRead(multi, remaining);
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
    const Curl& library = curl();
    if (!library.loaded)
        return CURLM_BAD_HANDLE;
    va_list arguments;
    va_start(arguments, option);
    const CURLMcode result = forwardOption(library.multiSetopt, multi, option, arguments);
    va_end(arguments);
    return result;
}

CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t socket, int events, int* running) {
    const Curl& library = curl();
    return library.loaded ? library.multiSocketAction(multi, socket, events, running) : CURLM_BAD_HANDLE;
}

} // extern "C"
