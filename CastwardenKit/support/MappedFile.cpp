// Opening and mapping files for the fetcher and the archive check.
#include "CastwardenKit/support/MappedFile.h"

#include "CastwardenKit/support/HTTPClient.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace CastwardenKit {

namespace {

std::string reasonFor(int error) {
    return std::strerror(error);
}

} // namespace

MappedFile MappedFile::open(const std::string& path, std::uint64_t maxBytes) {
    // Non-blocking so that opening a FIFO without a writer returns at once; it is refused below.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        throw Error(reasonFor(errno));
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        throw Error(reasonFor(error));
    }
    if (S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        throw Error(reasonFor(EISDIR));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw Error("Not a regular file");
    }
    if (static_cast<std::uint64_t>(status.st_size) > maxBytes) {
        ::close(descriptor);
        throw Error("The file is larger than the " + HTTPClient::describeLimit(maxBytes) + " limit.");
    }
    return adopt(descriptor, static_cast<std::uint64_t>(status.st_size));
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
