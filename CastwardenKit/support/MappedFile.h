// Local files and downloads, read whole or copied, with the regular-file and size checks; only private
// copies are ever mapped.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace CastwardenKit {

// Leaves the elements a container adds uninitialised, so a buffer that is read into is written once rather
// than zero-filled first.
template <typename T> struct UninitializedAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = UninitializedAllocator<U>; };
    UninitializedAllocator() noexcept = default;
    template <typename U> UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <typename U> void construct(U* place) noexcept { ::new (static_cast<void*>(place)) U; }
    template <typename U, typename... Args> void construct(U* place, Args&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

// The bytes of a file read whole.
using FileBytes = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

class MappedFile {
public:
    // Why a file could not be opened, as a short English reason ("No such file or directory").
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // The file is larger than the bound it was read with.
    class TooLarge : public Error {
    public:
        using Error::Error;
    };

    // Takes over `descriptor` and maps its first `size` bytes. Throws Error. Only for a file no other
    // process can change: a mapped file cut short faults on access.
    static MappedFile adopt(int descriptor, std::uint64_t size);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::span<const std::uint8_t> bytes() const { return {m_data, m_size}; }

private:
    MappedFile() = default;
    void release() noexcept;

    int m_descriptor = -1;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

// Reads a whole regular file of at most `maxBytes` into memory. A folder, FIFO or device fails at once,
// without blocking on it; a file that grows past the bound while it is read fails too. Throws
// MappedFile::Error. Small files that others may rewrite in place are read rather than mapped, so a
// truncation can never fault.
FileBytes readRegularFile(const std::string& path, std::uint64_t maxBytes);

// Takes back the buffer of a document nothing reads any more, for the next readRegularFile of a file about
// its size: that read then fills pages already resident instead of faulting in fresh ones, so a feed that
// reloads goes back and forth between two buffers. At most one buffer is kept, the last given; small ones
// are freed at once. The buffer is shared by the whole process, behind a lock: safe from any thread.
void recycleFileBytes(FileBytes bytes) noexcept;

// Copies a regular file of at most `maxBytes` to the end of `destination` with the same checks and
// returns the number of bytes copied. The file is read, never mapped, so one that shrinks meanwhile
// only gives fewer bytes. Throws MappedFile::Error.
std::uint64_t copyRegularFile(const std::string& path, std::uint64_t maxBytes, int destination);

} // namespace CastwardenKit
