// Which file a path names, and as it was: told apart without reading it.
#pragma once

#include <cstdint>
#include <string>

struct stat;

namespace CastwardenKit {

// Equal stamps mean the file was neither changed nor replaced in between.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path`, links followed; one that does not exist when nothing is there.
FileStamp fileStampOf(const std::string& path) noexcept;
// The stamp of the file whose status is `info`.
FileStamp fileStampOf(const struct stat& info) noexcept;

} // namespace CastwardenKit
