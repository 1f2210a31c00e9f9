// Another program that rewrites a file in place, as an open with truncation does: it cuts the file,
// writes the first part of its content, and writes the rest only when the test lets it go, into the
// same file wherever its name has gone by then. Header-only, as kit and app tests share it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace CastwardenTest {

class InPlaceWriter {
public:
    // Cuts `path` and writes the first `firstPart` bytes of `content`; the file stays open.
    InPlaceWriter(const std::filesystem::path& path, std::string content, std::size_t firstPart)
        : m_content(std::move(content)), m_written(std::min(firstPart, m_content.size())) {
        m_descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_descriptor < 0)
            throw std::runtime_error("cannot open " + path.string());
        writeAll(std::string_view(m_content).substr(0, m_written));
    }
    ~InPlaceWriter() { finish(); }
    InPlaceWriter(const InPlaceWriter&) = delete;
    InPlaceWriter& operator=(const InPlaceWriter&) = delete;

    // Writes the next `bytes` of its content, short of the end.
    void advance(std::size_t bytes) {
        bytes = std::min(bytes, m_content.size() - m_written - 1);
        writeAll(std::string_view(m_content).substr(m_written, bytes));
        m_written += bytes;
    }
    // Writes the rest and closes the file; once only.
    void finish() {
        if (m_descriptor < 0)
            return;
        writeAll(std::string_view(m_content).substr(m_written));
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    bool finished() const { return m_descriptor < 0; }

private:
    void writeAll(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t written = ::write(m_descriptor, bytes.data(), bytes.size());
            if (written <= 0)
                throw std::runtime_error("cannot write");
            bytes.remove_prefix(std::size_t(written));
        }
    }

    std::string m_content;
    std::size_t m_written;
    int m_descriptor = -1;
};

} // namespace CastwardenTest
