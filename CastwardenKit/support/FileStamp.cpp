// Which file a path names, and as it was: told apart without reading it.
#include "CastwardenKit/support/FileStamp.h"

#include <sys/stat.h>

namespace CastwardenKit {

FileStamp fileStampOf(const std::string& path) noexcept {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return fileStampOf(info);
}

FileStamp fileStampOf(const struct stat& info) noexcept {
    const auto nanoseconds = [](const timespec& time) {
        return std::int64_t(time.tv_sec) * 1'000'000'000 + std::int64_t(time.tv_nsec);
    };
    return {true,
            std::uint64_t(info.st_dev),
            std::uint64_t(info.st_ino),
            std::int64_t(info.st_size),
            nanoseconds(info.st_mtim),
            nanoseconds(info.st_ctim)};
}

} // namespace CastwardenKit
