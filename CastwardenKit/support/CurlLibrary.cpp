// libcurl, loaded when the first transfer or URL needs it rather than with the program: linked, it
// and the two dozen libraries it pulls in were loaded and relocated before main on every start, and
// the window's first frame needs none of them. Its functions are looked up once into one table; if it
// cannot be loaded there is no table, and the callers report a transfer that could not be started.
#include "CastwardenKit/support/CurlLibrary.h"

#include <dlfcn.h>
#include <mutex>

namespace CastwardenKit {

namespace {

// By its run-time name, as the build was once linked against it: a name without a slash is looked up
// in the loader's own places (the cache and the system folders), never in the working folder.
constexpr char libraryName[] = "libcurl.so.4";

struct Loaded {
    CurlLibrary functions;
    bool loaded = false;
    std::string problem; // why it is not, when it is not
};

template <typename Function> bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// Every function or none: a libcurl without one of them is treated as missing.
bool resolveAll(void* library, CurlLibrary& found) {
    return resolve(library, "curl_global_init", found.globalInit) &&
           resolve(library, "curl_easy_init", found.easyInit) &&
           resolve(library, "curl_easy_setopt", found.easySetopt) &&
           resolve(library, "curl_easy_perform", found.easyPerform) &&
           resolve(library, "curl_easy_cleanup", found.easyCleanup) &&
           resolve(library, "curl_easy_getinfo", found.easyGetinfo) &&
           resolve(library, "curl_easy_reset", found.easyReset) &&
           resolve(library, "curl_easy_strerror", found.easyStrerror) &&
           resolve(library, "curl_slist_append", found.slistAppend) &&
           resolve(library, "curl_slist_free_all", found.slistFreeAll) &&
           resolve(library, "curl_free", found.freeString) && resolve(library, "curl_url", found.url) &&
           resolve(library, "curl_url_cleanup", found.urlCleanup) &&
           resolve(library, "curl_url_set", found.urlSet) && resolve(library, "curl_url_get", found.urlGet) &&
           resolve(library, "curl_multi_init", found.multiInit) &&
           resolve(library, "curl_multi_add_handle", found.multiAddHandle) &&
           resolve(library, "curl_multi_remove_handle", found.multiRemoveHandle) &&
           resolve(library, "curl_multi_cleanup", found.multiCleanup) &&
           resolve(library, "curl_multi_info_read", found.multiInfoRead) &&
           resolve(library, "curl_multi_setopt", found.multiSetopt) &&
           resolve(library, "curl_multi_socket_action", found.multiSocketAction);
}

const Loaded& loaded() {
    static Loaded state;
    static std::once_flag once;
    std::call_once(once, [] {
        // RTLD_LOCAL keeps libcurl's symbols, and those of the libraries it brings along, from resolving
        // the references of libraries loaded after it (Qt's plugins, say), so loading it late binds
        // nothing of theirs to it. It does not isolate libcurl: its own references still bind to
        // what the program has loaded already (its libcrypto among them), the global scope first. RTLD_NOW
        // makes a libcurl whose references cannot all be bound fail here, with a reason, rather than in the
        // middle of a transfer.
        void* library = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* reason = ::dlerror();
            state.problem = std::string(libraryName) + " could not be loaded" +
                            (reason ? std::string(" (") + reason + ")" : std::string()) +
                            "; install libcurl4 (scripts/install-deps does)";
            return;
        }
        CurlLibrary found;
        if (!resolveAll(library, found)) {
            state.problem = std::string(libraryName) +
                            " lacks a function this program calls; install libcurl 7.62 or later";
            return;
        }
        // Once, before any handle exists, as libcurl asks.
        if (found.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            state.problem = std::string(libraryName) + " could not be initialised";
            return;
        }
        state.functions = found;
        state.loaded = true;
    });
    return state;
}

// An option's argument kind by its number: the ranges are libcurl's own, the same for both handles.
enum class Argument { integer, pointer, function, offset, blob };

Argument argumentOf(int option) {
    if (option < CURLOPTTYPE_OBJECTPOINT)
        return Argument::integer;
    if (option < CURLOPTTYPE_FUNCTIONPOINT)
        return Argument::pointer;
    if (option < CURLOPTTYPE_OFF_T)
        return Argument::function;
    if (option < CURLOPTTYPE_BLOB)
        return Argument::offset;
    return Argument::blob;
}

int infoKind(CURLINFO info) {
    return static_cast<int>(info) & CURLINFO_TYPEMASK;
}

} // namespace

const CurlLibrary* CurlLibrary::load() {
    const Loaded& state = loaded();
    return state.loaded ? &state.functions : nullptr;
}

std::optional<std::string> CurlLibrary::loadProblem() {
    const Loaded& state = loaded();
    if (state.loaded)
        return std::nullopt;
    return state.problem;
}

CURLcode CurlLibrary::setInteger(CURL* handle, CURLoption option, long value) const {
    if (argumentOf(option) != Argument::integer)
        return CURLE_BAD_FUNCTION_ARGUMENT;
    return easySetopt(handle, option, value);
}

CURLcode CurlLibrary::setOffset(CURL* handle, CURLoption option, curl_off_t value) const {
    if (argumentOf(option) != Argument::offset)
        return CURLE_BAD_FUNCTION_ARGUMENT;
    return easySetopt(handle, option, value);
}

CURLcode CurlLibrary::setText(CURL* handle, CURLoption option, const char* text) const {
    if (argumentOf(option) != Argument::pointer)
        return CURLE_BAD_FUNCTION_ARGUMENT;
    // libcurl reads a char* and copies the text; it never writes through it.
    return easySetopt(handle, option, const_cast<char*>(text));
}

CURLcode CurlLibrary::setList(CURL* handle, CURLoption option, curl_slist* list) const {
    if (argumentOf(option) != Argument::pointer)
        return CURLE_BAD_FUNCTION_ARGUMENT;
    return easySetopt(handle, option, list);
}

CURLcode CurlLibrary::setData(CURL* handle, CURLoption option, void* data) const {
    if (argumentOf(option) != Argument::pointer)
        return CURLE_BAD_FUNCTION_ARGUMENT;
    return easySetopt(handle, option, data);
}

CURLMcode CurlLibrary::setInteger(CURLM* multi, CURLMoption option, long value) const {
    if (argumentOf(option) != Argument::integer)
        return CURLM_BAD_FUNCTION_ARGUMENT;
    return multiSetopt(multi, option, value);
}

CURLMcode CurlLibrary::setData(CURLM* multi, CURLMoption option, void* data) const {
    if (argumentOf(option) != Argument::pointer)
        return CURLM_BAD_FUNCTION_ARGUMENT;
    return multiSetopt(multi, option, data);
}

CURLcode CurlLibrary::getInteger(CURL* handle, CURLINFO info, long* value) const {
    if (infoKind(info) != CURLINFO_LONG)
        return CURLE_BAD_FUNCTION_ARGUMENT;
    return easyGetinfo(handle, info, value);
}

CURLcode CurlLibrary::getOffset(CURL* handle, CURLINFO info, curl_off_t* value) const {
    if (infoKind(info) != CURLINFO_OFF_T)
        return CURLE_BAD_FUNCTION_ARGUMENT;
    return easyGetinfo(handle, info, value);
}

} // namespace CastwardenKit
