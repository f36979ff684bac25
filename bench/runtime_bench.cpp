// Costs of the core runtime's cross-thread primitives. Run by hand: build/bench/runtime_bench
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "core/utils/delegate.h"

#include <QCoreApplication>
#include <QSemaphore>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace {

// One iteration carries 100 hops, so the start from the main thread and the wait at the end are
// spread over all of them.
constexpr int kHopsPerIteration = 100;

struct TwoThreads
{
    // Members initialize in the order they are declared: the pool must precede the threads taken
    // from it, and those must precede the control objects read from them.
    CoreThreadPool pool;
    std::shared_ptr<CoreThread> a = pool.thread(CoreThreadPool::UserThread1);
    std::shared_ptr<CoreThread> b = pool.thread(CoreThreadPool::UserThread2);
    QObject *onA = a->controlObj();
    QObject *onB = b->controlObj();
};

TwoThreads &threads()
{
    static TwoThreads instance;
    return instance;
}

// Times a chain of hops started on thread A; `hop` moves the chain on and calls `done` at its end.
template<typename Chain> void runChained(benchmark::State &state, Chain chain)
{
    // The chain and the semaphore are captured by reference, so acquire() must block until the
    // last hop calls `done`; leaving earlier would destroy the semaphore while hops still refer to
    // it.
    for (auto _ : state) {
        QSemaphore finished;
        const auto start = std::chrono::steady_clock::now();
        postCall(threads().onA, [&] { chain(kHopsPerIteration, [&finished] { finished.release(); }); });
        finished.acquire();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
    }
    // Per hop: the inverse of this rate.
    state.counters["hop"] = benchmark::Counter(double(state.iterations()) * kHopsPerIteration,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One hop here is two posts, to B and back to A, and the next starts only from the second, so one
// call is in flight at a time.
void postCallRoundTrip(int remaining, std::function<void()> done)
{
    if (remaining == 0) {
        done();
        return;
    }
    postCall(threads().onB, [remaining, done = std::move(done)]() mutable {
        postCall(threads().onA,
                 [remaining, done = std::move(done)]() mutable { postCallRoundTrip(remaining - 1, std::move(done)); });
    });
}

void delegateDelivery(int remaining, std::function<void()> done)
{
    if (remaining == 0) {
        done();
        return;
    }
    // Parity picks the receiver: 100 goes to A, 99 to B, 98 to A, and so on down to 1 on B.
    QObject *receiver = (remaining % 2) ? threads().onB : threads().onA;
    const Delegate<int> next(receiver,
                             [done = std::move(done)](int left) mutable { delegateDelivery(left, std::move(done)); });
    next(remaining - 1);
}

void BM_PostCallRoundTripBetweenCoreThreads(benchmark::State &state)
{
    runChained(state, postCallRoundTrip);
}
// Manual time is required, since runChained reports its own measurement through SetIterationTime.
BENCHMARK(BM_PostCallRoundTripBetweenCoreThreads)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DelegateDeliveryToAnotherCoreThread(benchmark::State &state)
{
    runChained(state, delegateDelivery);
}
BENCHMARK(BM_DelegateDeliveryToAnotherCoreThread)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The static instance outlives main, so its thread references are dropped by hand before the
    // pool dismisses the threads.
    threads().a.reset();
    threads().b.reset();
    threads().pool.dismissThreads();
    return 0;
}
