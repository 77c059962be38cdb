/*
 * Runs worker threads that each claim the next unsent visit under the lock, exchange it with the
 * lock released, then store the answer in that visit's slot. TakeNext hands answers out strictly
 * in the order given, and each answer taken lets one more request go out. The indices, slots and
 * flags share one mutex and one condition variable, and the destructor stops new sends, then joins
 * every worker.
 */
#include "http/visit_pool.h"

#include <algorithm>
#include <utility>

namespace pelko {

namespace {

// The first visit that names a transport decides the count for all of them; with none named, the
// connection count is used, raised to at least 1.
std::size_t RequestsAtOnce(const std::vector<PreparedVisit>& visits, std::size_t connections) {
    connections = std::max<std::size_t>(connections, 1);
    for (const PreparedVisit& visit : visits)
        if (const Transport* t = visit.route.transport) return std::max<std::size_t>(t->RequestsAtOnce(connections), 1);
    return connections;
}

}  // namespace

VisitPool::VisitPool(std::vector<PreparedVisit> visits, std::size_t width)
    : visits_(std::move(visits)), answers_(visits_.size()), done_(visits_.size(), false),
      width_(RequestsAtOnce(visits_, width)) {
    const std::size_t threads = std::min(width_, visits_.size());
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

VisitPool::~VisitPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
}

VisitAnswer VisitPool::TakeNext() {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::size_t i = taken_;
    if (i >= visits_.size()) return {};
    changed_.wait(lock, [&] { return done_[i]; });
    ++taken_;
    VisitAnswer answer = std::move(answers_[i]);
    lock.unlock();
    // One more may go out now.
    changed_.notify_all();
    return answer;
}

void VisitPool::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A worker wakes to leave, or when the next index is fewer than width_ past the count
        // already taken.
        changed_.wait(lock, [&] { return ending_ || next_ >= visits_.size() || next_ < taken_ + width_; });
        if (ending_ || next_ >= visits_.size()) return;
        const std::size_t i = next_++;
        lock.unlock();
        VisitAnswer answer = ExchangeVisit(visits_[i]);
        lock.lock();
        answers_[i] = std::move(answer);
        done_[i] = true;
        changed_.notify_all();
    }
}

}  // namespace pelko
