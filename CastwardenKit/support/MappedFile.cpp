// Opening and mapping files for the fetcher and the archive check.
#include "CastwardenKit/support/MappedFile.h"

#include "CastwardenKit/support/HTTPClient.h"
#include "CastwardenKit/support/ScopedDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace CastwardenKit {

namespace {

MappedFile::TooLarge tooLarge(std::uint64_t maxBytes) {
    return MappedFile::TooLarge("The file is larger than the " + HTTPClient::describeLimit(maxBytes) +
                                " limit.");
}

std::string reasonFor(int error) {
    return std::strerror(error);
}

// Opens `path` when it is a regular file of at most `maxBytes`, giving its size. Throws the Error.
int openRegularFile(const std::string& path, std::uint64_t maxBytes, std::uint64_t& size) {
    // Non-blocking so that opening a FIFO without a writer returns at once; it is refused below.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        throw MappedFile::Error(reasonFor(errno));
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        throw MappedFile::Error(reasonFor(error));
    }
    if (S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        throw MappedFile::Error(reasonFor(EISDIR));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw MappedFile::Error("Not a regular file");
    }
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes) {
        ::close(descriptor);
        throw tooLarge(maxBytes);
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return descriptor;
}

// Buffers smaller than this come back from the allocator's own free lists without new pages.
constexpr std::size_t minimumRecycledBytes = std::size_t(1) << 20;

struct SpareBuffer {
    std::mutex mutex;
    FileBytes bytes;
};

// Never destroyed, so a feed released while the program exits can still hand its buffer back.
SpareBuffer& spareBuffer() {
    static SpareBuffer* spare = new SpareBuffer;
    return *spare;
}

// A buffer of `size` uninitialised bytes: the spare one when it fits without wasting more than half of it.
FileBytes newFileBuffer(std::size_t size) {
    if (size >= minimumRecycledBytes) {
        SpareBuffer& spare = spareBuffer();
        const std::lock_guard lock(spare.mutex);
        if (spare.bytes.capacity() >= size && spare.bytes.capacity() / 2 <= size) {
            FileBytes bytes = std::exchange(spare.bytes, FileBytes());
            bytes.resize(size);
            return bytes;
        }
    }
    return FileBytes(size);
}

} // namespace

void recycleFileBytes(FileBytes bytes) noexcept {
    if (bytes.capacity() < minimumRecycledBytes)
        return;
    SpareBuffer& spare = spareBuffer();
    // The buffer kept before is freed on leaving, outside the lock.
    const std::lock_guard lock(spare.mutex);
    std::swap(spare.bytes, bytes);
}

std::uint64_t copyRegularFile(const std::string& path, std::uint64_t maxBytes, int destination) {
    std::uint64_t size = 0;
    const ScopedDescriptor source(openRegularFile(path, maxBytes, size));
    std::vector<std::uint8_t> buffer(1024 * 1024);
    std::uint64_t copied = 0;
    while (true) {
        const ssize_t count = ::read(source.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw MappedFile::Error(reasonFor(errno));
        if (count == 0)
            return copied;
        copied += static_cast<std::uint64_t>(count);
        if (copied > maxBytes)
            throw tooLarge(maxBytes);
        std::size_t written = 0;
        while (written < static_cast<std::size_t>(count)) {
            const ssize_t step =
                ::write(destination, buffer.data() + written, static_cast<std::size_t>(count) - written);
            if (step < 0 && errno == EINTR)
                continue;
            if (step < 0)
                throw MappedFile::Error(reasonFor(errno));
            written += static_cast<std::size_t>(step);
        }
    }
}

FileBytes readRegularFile(const std::string& path, std::uint64_t maxBytes) {
    std::uint64_t size = 0;
    const int descriptor = openRegularFile(path, maxBytes, size);
    // One byte more than the size promised tells a file that grew past the bound.
    FileBytes bytes = newFileBuffer(static_cast<std::size_t>(std::min(size, maxBytes)) + 1);
    std::size_t filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            if (filled > maxBytes) {
                ::close(descriptor);
                throw tooLarge(maxBytes);
            }
            bytes.resize(std::min<std::uint64_t>(bytes.size() * 2, maxBytes + 1));
        }
        const ssize_t count = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int error = errno;
            ::close(descriptor);
            throw MappedFile::Error(reasonFor(error));
        }
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
    bytes.resize(filled);
    return bytes;
}

MappedFile MappedFile::adopt(int descriptor, std::uint64_t size) {
    MappedFile file;
    file.m_descriptor = descriptor;
    if (size == 0)
        return file;
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (data == MAP_FAILED)
        throw Error(reasonFor(errno));
    ::madvise(data, size, MADV_SEQUENTIAL);
    file.m_data = static_cast<const std::uint8_t*>(data);
    file.m_size = size;
    return file;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        release();
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    release();
}

void MappedFile::release() noexcept {
    if (m_data)
        ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_data = nullptr;
    m_size = 0;
    m_descriptor = -1;
}

} // namespace CastwardenKit
