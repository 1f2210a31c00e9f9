// An open file descriptor that closes with the scope that holds it.
#pragma once

#include <unistd.h>

#include <utility>

namespace CastwardenKit {

// Closes the descriptor when it goes, unless it was released to a new owner; a negative one (an open
// that failed) is held as nothing.
class ScopedDescriptor {
public:
    explicit ScopedDescriptor(int descriptor) : m_descriptor(descriptor) {}
    ~ScopedDescriptor() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
    int get() const { return m_descriptor; }
    int release() { return std::exchange(m_descriptor, -1); }

private:
    int m_descriptor;
};

} // namespace CastwardenKit
