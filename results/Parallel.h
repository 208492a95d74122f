// Runs one piece of work over the parts of a range on a few threads, each part written by one
// thread only, and returns when all are done. It decides nothing about the order of results.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

namespace studtest::results {

// Most threads any one piece of work is given: a class is read on a teacher's PC, where a
// few cores are enough and more would wait on memory.
inline constexpr unsigned mostThreads = 4;

// The threads for `count` items of which each thread should have at least `least`.
inline unsigned threadsFor(std::size_t count, std::size_t least)
{
    // Asked once: the C library reads a file of the system's for it.
    static const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    return static_cast<unsigned>(
        std::clamp<std::size_t>(count / std::max<std::size_t>(least, 1), 1, std::min(cores, mostThreads)));
}

// Calls work(begin, end) for consecutive parts of [0, count), one part per thread, the last
// on the calling thread.
template <typename Work> void inParts(std::size_t count, unsigned threads, const Work& work)
{
    threads = std::max(1U, threads);
    std::vector<std::jthread> helpers;
    const std::size_t part = (count + threads - 1) / threads;
    for (unsigned t = 0; t + 1 < threads; ++t) {
        const std::size_t begin = std::min(count, t * part), end = std::min(count, begin + part);
        helpers.emplace_back([&work, begin, end] { work(begin, end); });
    }
    work(std::min(count, (threads - 1) * part), count);
}

// The items of [0, count) shared out among `threads`, each in turn to the one whose items
// weigh least so far: for work split by item where the items weigh unequally.
template <typename Weight>
std::vector<std::vector<std::size_t>> sharedOut(std::size_t count, unsigned threads, const Weight& weight)
{
    std::vector<std::vector<std::size_t>> shares(std::max(1U, threads));
    std::vector<double> load(shares.size(), 0);
    for (std::size_t i = 0; i < count; ++i) {
        const auto lightest = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
        shares[lightest].push_back(i);
        load[lightest] += weight(i);
    }
    return shares;
}

// [0, count) cut into at most `threads` runs of consecutive items, [begin, end) each, of
// about equal weight: for work split by item where the items weigh unequally and a thread's
// items should lie together.
template <typename Weight>
std::vector<std::pair<std::size_t, std::size_t>> inRuns(std::size_t count, unsigned threads, const Weight& weight)
{
    double total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += weight(i);
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    const unsigned wanted = std::max(1U, threads);
    double done = 0;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < count; ++i) {
        done += weight(i);
        // A run ends where the weight so far first reaches its share of the whole.
        if (runs.size() + 1 < wanted && done * wanted >= total * static_cast<double>(runs.size() + 1)) {
            runs.emplace_back(begin, i + 1);
            begin = i + 1;
        }
    }
    if (begin < count || runs.empty())
        runs.emplace_back(begin, count);
    return runs;
}

// Calls work(i) for each i of [0, count) on a few threads, each taking the next i not yet
// taken, the calling thread among them: for items of unequal work.
template <typename Work> void inTurns(std::size_t count, unsigned threads, const Work& work)
{
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
            work(i);
    };
    std::vector<std::jthread> helpers;
    for (unsigned t = 1; t < std::min<std::size_t>(std::max(1U, threads), count); ++t)
        helpers.emplace_back(take);
    take();
}

}  // namespace studtest::results
