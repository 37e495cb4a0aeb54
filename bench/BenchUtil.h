#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

// Median time of one call, in nanoseconds, over `rounds` rounds of `calls` calls each.
// The median of rounds keeps one noisy moment on a shared machine from moving the figure.
inline double MedianNanos(int rounds, int calls, const std::function<void(int)>& call) {
    std::vector<double> perCall;
    int i = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int c = 0; c < calls; ++c) call(i++);
        const auto end = std::chrono::steady_clock::now();
        perCall.push_back(std::chrono::duration<double, std::nano>(end - start).count() / calls);
    }
    std::sort(perCall.begin(), perCall.end());
    return perCall[perCall.size() / 2];
}

inline void PrintRatio(const char* what, double ours, double reference, double target,
                       bool lowerIsBetter = true) {
    const double ratio = ours / reference;
    const bool ok = lowerIsBetter ? ratio <= target : ratio >= target;
    std::printf("%-52s ours %10.1f us  ref %10.1f us  ratio %5.2f  (target <= %.2f) %s\n", what,
                ours / 1000, reference / 1000, ratio, target, ok ? "ok" : "MISSED");
}

// Wall-clock time of one call, in nanoseconds.
inline double WallNanos(const std::function<void()>& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of this thread for one call, in nanoseconds: on a shared machine the wait for a core
// is no one's cost, and everything measured runs on the calling thread.
inline double CpuNanos(const std::function<void()>& fn) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
    };
    const double start = now();
    fn();
    return now() - start;
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct PairedNanos {
    double ours = 0;
    double ref = 0;
};

// Median time of one call of ours and of the reference by `timer` (CpuNanos or WallNanos), from
// rounds of `calls` calls taken in turns.
inline PairedNanos TimedInTurns(const std::function<double(const std::function<void()>&)>& timer, int rounds,
                                int calls, const std::function<void()>& ours, const std::function<void()>& ref) {
    std::vector<double> o, r;
    for (int round = 0; round < rounds; ++round) {
        o.push_back(timer([&] {
            for (int c = 0; c < calls; ++c) ours();
        }) / calls);
        r.push_back(timer([&] {
            for (int c = 0; c < calls; ++c) ref();
        }) / calls);
    }
    return {Median(o), Median(r)};
}

// Median CPU time of one call of ours and of the reference, in nanoseconds, from rounds of
// `calls` calls taken in turns: a moment when the machine is busy weighs on both sides alike.
// For work that never waits for the disk (CPU time leaves the wait out).
inline PairedNanos InTurns(int rounds, int calls, const std::function<void()>& ours,
                           const std::function<void()>& ref) {
    return TimedInTurns(CpuNanos, rounds, calls, ours, ref);
}

// Median wall time of one call of ours and of the reference, in nanoseconds, from rounds taken
// in turns: for work that waits for the disk or a server, where CPU time would leave the wait
// out.
inline PairedNanos WallInTurns(int rounds, int calls, const std::function<void()>& ours,
                               const std::function<void()>& ref) {
    return TimedInTurns(WallNanos, rounds, calls, ours, ref);
}
