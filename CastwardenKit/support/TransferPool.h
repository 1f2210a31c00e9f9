// Many HTTP requests with a fixed number of threads: libcurl's multi interface on one thread, at most a
// set number of transfers in flight, and a few workers for what follows each (file reads, parsing).
#pragma once

#include "CastwardenKit/support/HTTPClient.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>

namespace CastwardenKit {

class TransferPool {
public:
    static constexpr std::size_t defaultMaxTransfersInFlight = 256;
    using Completion = std::function<void(HTTPClient::Result)>;
    // One item of `forEach`, in progress while any copy of it lives: keep a copy in every piece of
    // work the item hands on.
    using Slot = std::shared_ptr<void>;

    explicit TransferPool(std::size_t maxTransfersInFlight = defaultMaxTransfersInFlight);
    // Waits for everything handed in, then ends the threads.
    ~TransferPool();
    TransferPool(const TransferPool&) = delete;
    TransferPool& operator=(const TransferPool&) = delete;

    std::size_t maxTransfersInFlight() const;
    // The threads the pool runs besides its caller's: the transfer thread and the workers.
    std::size_t threadCount() const;

    // Sends the request exactly as `HTTPClient::send` does, once fewer than the limit are in flight;
    // `done` then runs on a worker with the outcome, timed from the transfer's start (not its wait).
    void send(HTTPClient::Request request, std::stop_token stop, Completion done);
    // Runs `task` on a worker.
    void post(std::function<void()> task);

    // Calls `start(index, slot)` on the calling thread for each index below `count`, first waiting
    // while `maxActive` slots are alive; returns once every slot is gone and nothing handed in is left.
    // Rethrows the first exception that `start`, a task or a completion threw.
    void forEach(std::size_t count, std::size_t maxActive,
                 const std::function<void(std::size_t index, Slot slot)>& start);
    // Returns once nothing handed in is left; rethrows the first exception a task or completion threw.
    void wait();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace CastwardenKit
