// What the parse probes measure of their own process: the resident memory it rises to, beyond the document
// it reads, and the processor time it has taken, start-up included.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace CastwardenBench {

inline constexpr double parseTimeTarget = 1.5;
inline constexpr double parseMemoryTarget = 3.0;

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in bytes.
inline std::int64_t residentBytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (std::string_view(line).starts_with(field))
            return std::stoll(line.substr(field.size())) * 1024;
    return 0;
}

inline std::int64_t fileBytes(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

inline double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

inline double processorSeconds(const rusage& usage) {
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The rise of the high-water mark over `startResident`, less the document itself, in documents.
inline double memoryBeyondDocument(std::int64_t startResident, std::int64_t documentBytes) {
    if (documentBytes <= 0)
        return 0;
    const std::int64_t rise = residentBytes("VmHWM:") - startResident;
    return static_cast<double>(rise - documentBytes) / static_cast<double>(documentBytes);
}

} // namespace CastwardenBench
