// The transfer thread on a curl multi handle and the worker threads behind it.
#include "CastwardenKit/support/TransferPool.h"

#include "CastwardenKit/support/CurlLibrary.h"
#include "CastwardenKit/support/HTTPExchange.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace CastwardenKit {

namespace {

// Transfers in flight are looked over this often for idle time-outs, deadlines and stop requests: curl
// only attends to a transfer when its socket or its timer calls for it.
constexpr auto checkInterval = std::chrono::milliseconds(100);

std::size_t workerCount() {
    // Parsing a feed takes milliseconds; a few workers keep up with hundreds of transfers.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
}

} // namespace

struct TransferPool::State {
    struct Pending {
        HTTPClient::Request request;
        std::stop_token stop;
        Completion done;
    };
    struct Active {
        std::unique_ptr<HTTPExchange> exchange;
        Completion done;
    };

    using Clock = HTTPExchange::Clock;

    std::size_t maxInFlight = defaultMaxTransfersInFlight;
    const CurlLibrary* curl = nullptr;
    CURLM* multi = nullptr;
    // A byte written here wakes the transfer thread for new requests or the end.
    int wakeRead = -1;
    int wakeWrite = -1;

    std::mutex mutex;
    std::condition_variable workAvailable; // workers wait here
    std::condition_variable changed;       // slots released, work finished
    std::deque<Pending> pending;
    std::deque<std::function<void()>> tasks;
    // Sends and tasks handed in and not yet finished (a send finishes when its completion has run).
    std::size_t outstanding = 0;
    std::size_t activeSlots = 0;
    std::exception_ptr firstError;
    bool shuttingDown = false;

    // Only the transfer thread touches these.
    std::unordered_map<CURL*, Active> active;
    std::unordered_map<curl_socket_t, short> watched; // the sockets curl wants watched, and for what
    std::optional<Clock::time_point> curlTimer;       // when curl wants its time-outs run

    static int onSocket(CURL*, curl_socket_t socket, int what, void* context, void*);
    static int onTimer(CURLM*, long milliseconds, void* context);
    void wake();

    std::thread transferThread;
    std::vector<std::thread> workers;

    void runTransfers();
    void runWorker();
    void admit();
    void finish(CURL* handle, CURLcode code);
    void endTransfersPastTheirLimits();
    void complete(Completion done, HTTPClient::Result result);
    void recordError(std::exception_ptr error);
    void finishOne();
    void releaseSlot();
};

void TransferPool::State::recordError(std::exception_ptr error) {
    std::lock_guard lock(mutex);
    if (!firstError)
        firstError = std::move(error);
}

void TransferPool::State::finishOne() {
    std::lock_guard lock(mutex);
    if (--outstanding == 0)
        changed.notify_all();
}

void TransferPool::State::releaseSlot() {
    std::lock_guard lock(mutex);
    --activeSlots;
    changed.notify_all();
}

// A completion runs on a worker: it may parse a large body, which must not hold up the transfers.
void TransferPool::State::complete(Completion done, HTTPClient::Result result) {
    auto task = [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); };
    std::lock_guard lock(mutex);
    tasks.emplace_back(std::move(task));
    workAvailable.notify_one();
}

void TransferPool::State::admit() {
    // One at a time: a request that fails at once leaves its place to the next.
    for (;;) {
        Pending next;
        {
            std::lock_guard lock(mutex);
            if (pending.empty() || active.size() >= maxInFlight)
                return;
            next = std::move(pending.front());
            pending.pop_front();
        }
        HTTPClient::Result failed;
        failed.started = HTTPExchange::Clock::now();
        try {
            auto exchange = std::make_unique<HTTPExchange>(std::move(next.request), std::move(next.stop));
            exchange->beginHop();
            CURL* handle = exchange->handle();
            if (curl->multiAddHandle(multi, handle) != CURLM_OK)
                failNotStarted();
            active.emplace(handle, Active{std::move(exchange), std::move(next.done)});
            continue;
        } catch (...) {
            failed.error = std::current_exception();
        }
        failed.finished = HTTPExchange::Clock::now();
        complete(std::move(next.done), std::move(failed));
    }
}

void TransferPool::State::finish(CURL* handle, CURLcode code) {
    curl->multiRemoveHandle(multi, handle);
    const auto found = active.find(handle);
    if (found == active.end())
        return;
    HTTPExchange& exchange = *found->second.exchange;
    HTTPClient::Result result;
    result.started = exchange.started();
    try {
        if (!exchange.endHop(code)) {
            exchange.beginHop();
            if (curl->multiAddHandle(multi, handle) == CURLM_OK)
                return;
            failNotStarted();
        }
        result.response = exchange.takeResponse();
    } catch (...) {
        result.error = std::current_exception();
    }
    result.finished = Clock::now();
    Completion done = std::move(found->second.done);
    active.erase(found);
    complete(std::move(done), std::move(result));
}

// A transfer that is waiting for bytes gets no attention from curl, so its limits are checked here.
void TransferPool::State::endTransfersPastTheirLimits() {
    std::vector<CURL*> ending;
    for (auto& [handle, transfer] : active)
        if (transfer.exchange->limitReached())
            ending.push_back(handle);
    for (CURL* handle : ending)
        finish(handle, CURLE_ABORTED_BY_CALLBACK);
}

int TransferPool::State::onSocket(CURL*, curl_socket_t socket, int what, void* context, void*) {
    auto* state = static_cast<State*>(context);
    if (what == CURL_POLL_REMOVE) {
        state->watched.erase(socket);
        return 0;
    }
    short events = 0;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
        events |= POLLIN;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
        events |= POLLOUT;
    state->watched[socket] = events;
    return 0;
}

int TransferPool::State::onTimer(CURLM*, long milliseconds, void* context) {
    auto* state = static_cast<State*>(context);
    if (milliseconds < 0)
        state->curlTimer.reset();
    else
        state->curlTimer = Clock::now() + std::chrono::milliseconds(milliseconds);
    return 0;
}

void TransferPool::State::wake() {
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
}

// curl's socket interface: only the transfers whose sockets are ready, or whose timers are due, are
// worked on, so each event costs the same with one transfer in flight or hundreds.
void TransferPool::State::runTransfers() {
    std::vector<pollfd> polled;
    Clock::time_point nextCheck = Clock::now() + checkInterval;
    for (;;) {
        admit();
        {
            std::lock_guard lock(mutex);
            if (shuttingDown && pending.empty() && active.empty())
                return;
        }

        polled.assign(1, pollfd{wakeRead, POLLIN, 0});
        for (const auto& [socket, events] : watched)
            polled.push_back(pollfd{socket, events, 0});
        const Clock::time_point now = Clock::now();
        std::optional<Clock::time_point> until = curlTimer;
        if (!active.empty() && (!until || nextCheck < *until))
            until = nextCheck;
        int timeout = -1;
        if (until)
            timeout = static_cast<int>(std::max<std::int64_t>(
                0, std::chrono::ceil<std::chrono::milliseconds>(*until - now).count()));
        ::poll(polled.data(), polled.size(), timeout);

        int running = 0;
        if (polled[0].revents & POLLIN) {
            char drained[64];
            while (::read(wakeRead, drained, sizeof drained) > 0) {
            }
        }
        for (std::size_t index = 1; index < polled.size(); ++index) {
            const short ready = polled[index].revents;
            if (ready == 0)
                continue;
            int flags = 0;
            if (ready & POLLIN)
                flags |= CURL_CSELECT_IN;
            if (ready & POLLOUT)
                flags |= CURL_CSELECT_OUT;
            if (ready & (POLLERR | POLLHUP | POLLNVAL))
                flags |= CURL_CSELECT_ERR;
            curl->multiSocketAction(multi, polled[index].fd, flags, &running);
        }
        if (curlTimer && Clock::now() >= *curlTimer) {
            curlTimer.reset();
            curl->multiSocketAction(multi, CURL_SOCKET_TIMEOUT, 0, &running);
        }

        int queued = 0;
        while (CURLMsg* message = curl->multiInfoRead(multi, &queued))
            if (message->msg == CURLMSG_DONE)
                finish(message->easy_handle, message->data.result);
        if (Clock::now() >= nextCheck) {
            endTransfersPastTheirLimits();
            nextCheck = Clock::now() + checkInterval;
        }
    }
}

void TransferPool::State::runWorker() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex);
            workAvailable.wait(lock, [&] { return shuttingDown || !tasks.empty(); });
            if (tasks.empty())
                return;
            task = std::move(tasks.front());
            tasks.pop_front();
        }
        try {
            task();
        } catch (...) {
            recordError(std::current_exception());
        }
        // Destroyed before the work counts as done: the slots it holds are released first.
        task = nullptr;
        finishOne();
    }
}

TransferPool::TransferPool(std::size_t maxTransfersInFlight) : m_state(std::make_unique<State>()) {
    m_state->maxInFlight = std::max<std::size_t>(1, maxTransfersInFlight);
    m_state->curl = CurlLibrary::load();
    const CurlLibrary* curl = m_state->curl;
    m_state->multi = curl ? curl->multiInit() : nullptr;
    if (!m_state->multi) {
        const std::optional<std::string> problem = CurlLibrary::loadProblem();
        throw HTTPClient::TransportError(HTTPClient::TransportError::Kind::other,
                                         problem ? "The transfer pool could not be set up: " + *problem + "."
                                                 : std::string("The transfer pool could not be set up."));
    }
    int wakePipe[2];
    if (::pipe(wakePipe) != 0) {
        const std::string reason = std::strerror(errno);
        curl->multiCleanup(m_state->multi);
        throw HTTPClient::TransportError(HTTPClient::TransportError::Kind::other,
                                         "The transfer pool could not be set up: " + reason + ".");
    }
    for (const int end : wakePipe) {
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    m_state->wakeRead = wakePipe[0];
    m_state->wakeWrite = wakePipe[1];
    // Idle kept-alive connections count too, so the servers never see more than the limit.
    curl->setInteger(m_state->multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(m_state->maxInFlight));
    curl->setCallback(m_state->multi, CURLMOPT_SOCKETFUNCTION, &State::onSocket);
    curl->setData(m_state->multi, CURLMOPT_SOCKETDATA, m_state.get());
    curl->setCallback(m_state->multi, CURLMOPT_TIMERFUNCTION, &State::onTimer);
    curl->setData(m_state->multi, CURLMOPT_TIMERDATA, m_state.get());
    m_state->transferThread = std::thread([state = m_state.get()] { state->runTransfers(); });
    for (std::size_t index = 0; index < workerCount(); ++index)
        m_state->workers.emplace_back([state = m_state.get()] { state->runWorker(); });
}

TransferPool::~TransferPool() {
    {
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait(lock, [&] { return m_state->outstanding == 0; });
        m_state->shuttingDown = true;
        m_state->workAvailable.notify_all();
    }
    m_state->wake();
    m_state->transferThread.join();
    for (std::thread& worker : m_state->workers)
        worker.join();
    m_state->curl->multiCleanup(m_state->multi);
    ::close(m_state->wakeRead);
    ::close(m_state->wakeWrite);
}

std::size_t TransferPool::maxTransfersInFlight() const {
    return m_state->maxInFlight;
}

std::size_t TransferPool::threadCount() const {
    return 1 + m_state->workers.size();
}

void TransferPool::send(HTTPClient::Request request, std::stop_token stop, Completion done) {
    bool first = false;
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->outstanding;
        first = m_state->pending.empty();
        m_state->pending.push_back(State::Pending{std::move(request), std::move(stop), std::move(done)});
    }
    // Requests behind the first are taken with it: the transfer thread empties the queue, as far as
    // there is room, before it waits again.
    if (first)
        m_state->wake();
}

void TransferPool::post(std::function<void()> task) {
    std::lock_guard lock(m_state->mutex);
    ++m_state->outstanding;
    m_state->tasks.push_back(std::move(task));
    m_state->workAvailable.notify_one();
}

void TransferPool::wait() {
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [&] { return m_state->outstanding == 0 && m_state->activeSlots == 0; });
    if (std::exception_ptr error = std::exchange(m_state->firstError, nullptr))
        std::rethrow_exception(error);
}

void TransferPool::forEach(std::size_t count, std::size_t maxActive,
                           const std::function<void(std::size_t, Slot)>& start) {
    maxActive = std::max<std::size_t>(1, maxActive);
    State* state = m_state.get();
    for (std::size_t index = 0; index < count; ++index) {
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->activeSlots < maxActive; });
            if (state->firstError)
                break;
            ++state->activeSlots;
        }
        Slot slot(static_cast<void*>(state), [](void* owner) { static_cast<State*>(owner)->releaseSlot(); });
        try {
            start(index, std::move(slot));
        } catch (...) {
            state->recordError(std::current_exception());
        }
    }
    wait();
}

} // namespace CastwardenKit
