#pragma once
// What the benchmarks that set the program against a command in the same run measure with: wall
// time, and processor time of this process and of the commands it ran and waited for. On a busy
// machine the processor times compare what the work costs where the clock also counts the wait
// for a core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace bench_measure {

inline double OwnCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

inline double ChildrenCpuMs() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

inline double Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

// Rounds of the program's own work and of a command doing the same, one after the other; the
// benchmark's time is the program's.
struct SideBySide {
    std::vector<double> ours, theirs, oursCpu, theirsCpu;

    // `between` runs untimed after the work (tidying up), before the command.
    template <class Work, class Between>
    void Round(benchmark::State& state, Work work, Between between, const std::string& command) {
        const double c0 = OwnCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        oursCpu.push_back(OwnCpuMs() - c0);
        between();
        const double g0 = ChildrenCpuMs();
        const auto t2 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
        const auto t3 = std::chrono::steady_clock::now();
        theirsCpu.push_back(ChildrenCpuMs() - g0);
        ours.push_back(Millis(t1 - t0));
        theirs.push_back(Millis(t3 - t2));
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }

    // Medians as <ours>_ms, <theirs>_ms and ratio, and the same of processor time.
    void Report(benchmark::State& state, const std::string& ourName, const std::string& theirName) const {
        state.counters[ourName + "_ms"] = Median(ours);
        state.counters[theirName + "_ms"] = Median(theirs);
        state.counters["ratio"] = Ratio(Median(ours), Median(theirs));
        state.counters[ourName + "_cpu_ms"] = Median(oursCpu);
        state.counters[theirName + "_cpu_ms"] = Median(theirsCpu);
        state.counters["cpu_ratio"] = Ratio(Median(oursCpu), Median(theirsCpu));
    }
};

}  // namespace bench_measure
