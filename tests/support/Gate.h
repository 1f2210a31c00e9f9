// A gate that server handlers wait at until the test opens it, so a reply cannot overtake what the test
// looks at first, and a test can see that a request has arrived. Header-only, as the benchmarks share it.
#pragma once

#include "support/WaitBound.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace CastwardenTest {

class Gate {
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int arrivals = 0;
    };

public:
    // Long enough that a gate never opens by itself while the test, slowed by a busy machine, is still
    // on its way to opening it; short enough that a failed test which never opens it still ends.
    static constexpr std::chrono::milliseconds holdBound = 2 * waitBound;

    // What a handler holds: it may outlive the test's gate without reaching freed memory.
    class Waiter {
    public:
        // Blocks until the gate opens, or `bound` passes so a failed test cannot hold a server
        // thread for good; true when it opened.
        bool wait(std::chrono::milliseconds bound = holdBound) const {
            std::unique_lock lock(m_state->mutex);
            ++m_state->arrivals;
            m_state->changed.notify_all();
            return m_state->changed.wait_for(lock, bound, [&] { return m_state->open; });
        }

    private:
        friend class Gate;
        explicit Waiter(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    // A test that stops early still lets its handlers finish.
    ~Gate() { open(); }

    Waiter waiter() const { return Waiter(m_state); }

    void open() {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->open = true;
        }
        m_state->changed.notify_all();
    }

    // How many waits have begun at the gate, opened or not.
    int arrivals() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->arrivals;
    }

    // Blocks until `count` waits have begun, or `bound` passes; for threads that do not need events.
    bool waitForArrivals(int count, std::chrono::milliseconds bound = waitBound) const {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, bound, [&] { return m_state->arrivals >= count; });
    }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace CastwardenTest
