// Work of one match spread over threads, with a result that does not depend
// on their number: the work is cut into blocks that each write their own
// part of the output, taken in turn by the calling thread and up to
// threads - 1 others. Only the calling thread asks the caller's interrupt
// hook (a host's may not be called from elsewhere); the others stop at
// their next block once it has asked to stop, or once any block failed, and
// the first failure is thrown again on the calling thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "interrupt.h"

namespace matching {

// The processors this process may run on: its CPU affinity mask, lowered to
// its cgroup's CPU quota (cpu.max, v2, of its group and those above); at
// least 1.
int usableProcessors();

// The threads that a setting asks for: 0 is usableProcessors(), and no
// more than there are blocks of work.
int threadsFor(int asked, std::size_t blocks);

// body(block, poll) for every block 0 .. blocks - 1 on up to `threads`
// threads; `poll` is the polling point of the thread that runs the block.
template <class Body>
void forEachBlock(std::size_t blocks, int threads, const graphmatch::InterruptHook& interrupt, Body&& body) {
    const int workers = threadsFor(threads, blocks);
    if (workers <= 1) {
        graphmatch::InterruptPoll poll(interrupt);
        for (std::size_t b = 0; b < blocks; ++b) body(b, poll);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex failing;
    std::exception_ptr failure;
    const auto run = [&](graphmatch::InterruptPoll& poll) {
        try {
            for (std::size_t b; !stop.load() && (b = next.fetch_add(1)) < blocks;) body(b, poll);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failing);
            if (!failure) failure = std::current_exception();
            stop.store(true);
        }
    };
    // The other threads poll a hook that reads the calling thread's verdict.
    const graphmatch::InterruptHook others{
        [](void* flag) { return static_cast<std::atomic<bool>*>(flag)->load(); }, &stop};
    std::vector<std::thread> started;
    started.reserve(static_cast<std::size_t>(workers - 1));
    try {
        for (int w = 1; w < workers; ++w)
            started.emplace_back([&] {
                graphmatch::InterruptPoll poll(others);
                run(poll);
            });
    } catch (...) {
        // Fewer threads than asked (none may be left to start): the ones
        // started and this one do the work.
    }
    graphmatch::InterruptPoll poll(interrupt);
    try {
        poll.check();  // a stop asked before the work is seen whatever the blocks
    } catch (...) {
        stop.store(true);
        for (std::thread& t : started) t.join();
        throw;
    }
    run(poll);
    for (std::thread& t : started) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace matching
