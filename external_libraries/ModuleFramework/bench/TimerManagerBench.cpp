// Costs of the timer manager while 1000 requests are pending: starting, stopping and firing
// a request (firing: the timer thread's hand-over to the pool until the callback has run).

#include <tq/ThreadPoolImpl.h>
#include <tq/TimerManagerImpl.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Far-off timers kept pending so each measured start, stop or firing works against a manager that
// already holds this many.
constexpr int kPending = 1000;
// Timers started, stopped or fired per timed iteration in the batch benchmarks.
constexpr int kBatch = 1000;

// A running pool of 4 workers, a manager and 1000 requests due in an hour.
struct Loaded {
    Loaded() {
        pool->start();
        for (int i = 0; i < kPending; ++i) {
            // Due times are 1h, 1h+1ms, up to 1h+999ms: all distinct, and none falls due during a
            // run shorter than an hour.
            manager.startTimer([] {}, 1h + std::chrono::milliseconds(i));
        }
    }
    // The pool stops in the body, before the manager member and then the pool pointer are
    // destroyed.
    ~Loaded() { pool->stop(); }

    std::shared_ptr<tq::ThreadPoolImpl> pool = std::make_shared<tq::ThreadPoolImpl>(4);
    // Declared after pool, so the pool already exists when the manager is built from it.
    tq::TimerManagerImpl manager{pool};
};

void BM_StartStop(benchmark::State& state) {
    Loaded loaded;
    for (auto _ : state) {
        // Start and stop in pairs keep the pending count at kPending throughout.
        const auto id = loaded.manager.startTimer([] {}, 30min);
        benchmark::DoNotOptimize(loaded.manager.stopTimer(id));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StartStop);

void BM_Start(benchmark::State& state) {
    Loaded loaded;
    std::vector<unsigned short> ids(kBatch);
    for (auto _ : state) {
        for (auto& id : ids) {
            id = loaded.manager.startTimer([] {}, 30min);
        }
        // The stops run untimed, so each iteration begins with the same kPending requests pending.
        state.PauseTiming();
        for (const auto id : ids) {
            loaded.manager.stopTimer(id);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Start);

void BM_Stop(benchmark::State& state) {
    Loaded loaded;
    std::vector<unsigned short> ids(kBatch);
    for (auto _ : state) {
        // The batch is started untimed, so only the stopTimer calls below are measured.
        state.PauseTiming();
        for (auto& id : ids) {
            id = loaded.manager.startTimer([] {}, 30min);
        }
        state.ResumeTiming();
        for (const auto id : ids) {
            benchmark::DoNotOptimize(loaded.manager.stopTimer(id));
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Stop);

// Counts callbacks down to zero and wakes the waiting benchmark thread.
class Latch {
public:
    // Must be called before the timers start, or an early countDown would be lost.
    void arm(int count) { remaining_ = count; }
    void countDown() {
        // fetch_sub returns the previous value, so 1 means this call reached zero; notifying under
        // mutex_ keeps a waiter between its check and its sleep from missing it.
        if (remaining_.fetch_sub(1) == 1) {
            std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_all();
        }
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate rechecks the count, covering spurious wake-ups and a zero reached before
        // the wait.
        done_.wait(lock, [this] { return remaining_.load() <= 0; });
    }

private:
    std::atomic<int> remaining_{0};
    std::mutex mutex_;
    std::condition_variable done_;
};

void BM_Fire(benchmark::State& state) {
    Loaded loaded;
    Latch latch;
    for (auto _ : state) {
        latch.arm(kBatch);
        for (int i = 0; i < kBatch; ++i) {
            // Due at once; waiting on the latch keeps latch alive until all callbacks have run and
            // counted down.
            loaded.manager.startTimer([&latch] { latch.countDown(); }, 0ms);
        }
        latch.wait();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
// Real time, because the callbacks run on the pool's worker threads.
BENCHMARK(BM_Fire)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
