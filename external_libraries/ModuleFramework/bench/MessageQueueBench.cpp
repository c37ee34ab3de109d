// Hand-over cost of one message from a producer thread to a consumer blocked in
// blockingDequeue, next to a plain mutex + deque + condition-variable queue.

#include <tq/MessageQueue.h>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace bench {
// The enumeration supplies UNKNOWN = 0 and STOP = 1, which every message type of tq::Message must
// have; WORK is what each timed iteration sends.
enum class BenchType : std::uint8_t { UNKNOWN = 0, STOP = 1, WORK = 2 };
// Found by argument-dependent lookup from Message::printHead; returning nullptr makes a printed
// message show the type's decimal value instead of a name.
inline const char* messageTypeName(BenchType) { return nullptr; }
}  // namespace bench

namespace {

using bench::BenchType;
using Msg = tq::Message<BenchType>;

void BM_MessageQueueHandOver(benchmark::State& state) {
    tq::MessageQueue<BenchType> queue;
    // With a generator set, enqueue gives each message built without an id a fresh one, so that
    // step is part of the measured cost.
    queue.setTransactionIdGenerator(std::make_shared<tq::TransactionIdGenerator>());
    std::thread consumer([&] {
        // Each pass blocks in blockingDequeue until a message arrives and ends once STOP is taken.
        while (queue.blockingDequeue()->getMessageType() != BenchType::STOP) {
        }
    });
    for (auto _ : state) {
        queue.enqueue(std::make_unique<Msg>(BenchType::WORK));
    }
    // STOP goes at HIGH priority and so overtakes any WORK still queued, letting the consumer end
    // without draining them; the leftovers go with the queue.
    queue.enqueue(std::make_unique<Msg>(BenchType::STOP, tq::MessagePriority::HIGH));
    consumer.join();
    // Items are the WORK messages enqueued in the timed loop, one per iteration.
    state.SetItemsProcessed(state.iterations());
}
// Real time, because the hand-over to the consumer thread is part of what is measured.
BENCHMARK(BM_MessageQueueHandOver)->UseRealTime();

// The baseline: one list, one mutex, one condition variable, no priorities or ids.
class PlainQueue {
public:
    void push(std::unique_ptr<Msg> message) {
        std::lock_guard<std::mutex> lock(mutex_);
        list_.push_back(std::move(message));
        available_.notify_one();
    }
    std::unique_ptr<Msg> pop() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers spurious wake-ups and a push that came before the wait began.
        available_.wait(lock, [this] { return !list_.empty(); });
        auto message = std::move(list_.front());
        list_.pop_front();
        return message;
    }

private:
    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<std::unique_ptr<Msg>> list_;
};

void BM_PlainQueueHandOver(benchmark::State& state) {
    PlainQueue queue;
    std::thread consumer([&] {
        while (queue.pop()->getMessageType() != BenchType::STOP) {
        }
    });
    for (auto _ : state) {
        queue.push(std::make_unique<Msg>(BenchType::WORK));
    }
    // This STOP has no priority, so the consumer drains every WORK message still queued before it
    // sees STOP and join returns.
    queue.push(std::make_unique<Msg>(BenchType::STOP));
    consumer.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainQueueHandOver)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
