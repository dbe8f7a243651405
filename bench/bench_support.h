// SPDX-License-Identifier: MIT
// Small helpers shared by the benchmarks: clocks, CPU time, medians, child processes.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

/// CLOCK_MONOTONIC in nanoseconds: one clock for every process on the machine.
std::int64_t MonotonicNs();
/// User + system CPU time of this process (all threads), in seconds.
double ProcessCpuSeconds();
/// CPU time of the calling thread, in seconds.
double ThreadCpuSeconds();
/// CPU time of each thread of this process so far, in seconds, by "tid name".
std::map<std::string, double> ThreadCpuByName();
/// Context switches of each thread of this process so far (voluntary and involuntary, from
/// /proc): how many times each has woken up, by thread id.
std::map<int, std::uint64_t> ThreadWakeups();
/// Their sum over the threads of this process.
std::uint64_t ProcessWakeups();
double Median(std::vector<double> values);
double Percentile(std::vector<double> values, double fraction);

/// Uses Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise. Call before
/// QApplication is created.
void DefaultToOffscreen();

/// A process started with its standard output on a pipe.
struct Child {
    int pid = -1;
    int stdout_fd = -1;
};
struct ChildResult {
    int exit_status = -1;  ///< exit code, or -1 if it did not exit normally
    std::string output;    ///< all it wrote to standard output
    struct rusage usage{};
};

/// Starts @p argv[0] (a path) with @p argv; exits the program if that fails.
Child Spawn(const std::vector<std::string>& argv);
/// Reads the child's output to its end and waits for it.
ChildResult Finish(Child child);
/// Path of the running executable.
std::string SelfPath();

/// The value of "key=value" in @p output (one pair per line), or @p fallback.
double ValueOf(const std::string& output, const std::string& key, double fallback = -1);

/// Prints "goal ID: WHAT: met" (or MISSED), the line bench/run.sh gathers into its list of
/// goals. @p what says the figure and the goal, e.g. "1.12x the bare window (<= 1.2x)".
void PrintGoal(const std::string& id, const std::string& what, bool met);
/// PrintGoal for "@p figure / @p reference <= @p most": "RATIO x @p reference_name (<= MOSTx)".
void PrintRatioGoal(const std::string& id, double figure, double reference,
                    const std::string& reference_name, double most);

}  // namespace bench
