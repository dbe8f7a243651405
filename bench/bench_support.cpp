// SPDX-License-Identifier: MIT
#include "bench/bench_support.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

// Takes time, CPU and context-switch readings, runs other programs as children and prints verdicts
// on the figures. The readings are running totals, so a caller takes one before and one after the
// work and subtracts. Spawn() hands a pid and a pipe end to Finish(), which is to be called once
// per child to drain the pipe, reap the process and collect its usage. ValueOf() can then pick
// figures out of the collected text.
extern char** environ;

namespace bench {

namespace {

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

}  // namespace

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast comes before the multiplication so that it is done in 64 bits: 3 s and 5 ns give
    // 3000000005.
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double ProcessCpuSeconds() {
    // RUSAGE_SELF leaves out child processes; their usage comes from Finish().
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::map<std::string, double> ThreadCpuByName() {
    std::map<std::string, double> result;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::ifstream schedstat(task.path() / "schedstat");
        std::string name;
        double run_ns = 0;
        std::getline(comm, name);
        // The first field is the time spent on a CPU, in nanoseconds. A thread that ended after
        // the listing gives no number and is left out.
        if (schedstat >> run_ns) {
            result[task.path().filename().string() + ' ' + name] = run_ns * 1e-9;
        }
    }
    return result;
}

std::map<int, std::uint64_t> ThreadWakeups() {
    std::map<int, std::uint64_t> result;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        std::uint64_t switches = 0;
        while (std::getline(status, line)) {
            // Matches both the voluntary and the nonvoluntary line, so counts of 12 and 3 add up
            // to 15.
            if (line.find("ctxt_switches:") != std::string::npos) {
                switches += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
            }
        }
        // Unlike in ThreadCpuByName(), a thread whose status cannot be read stays in the map, with
        // 0.
        result[std::atoi(task.path().filename().c_str())] = switches;
    }
    return result;
}

std::uint64_t ProcessWakeups() {
    std::uint64_t sum = 0;
    // Only threads still alive are listed, so the sum can fall between two calls when a thread
    // ends.
    for (const auto& [thread, wakeups] : ThreadWakeups()) sum += wakeups;
    return sum;
}

double Median(std::vector<double> values) {
    // With an even count this is the lower middle value, not a mean: 1, 2, 3, 4 gives index 1.5,
    // cut to 1, hence 2.
    return Percentile(std::move(values), 0.5);
}

// The fraction must lie within 0 to 1, or the index leaves the vector. It is rounded down without
// interpolation: 0.99 of 3000 values gives index 2969. No values give 0.
double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[at];
}

void DefaultToOffscreen() {
    setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
}

Child Spawn(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child in this order: the write end must become standard output
    // before its original descriptor is closed.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        // The pointers borrow from argv, which outlives the call; the list must end in a null
        // pointer.
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    // The path is used as given, with no PATH search. Passing environ lets a child inherit what
    // DefaultToOffscreen() set earlier.
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read in Finish() would never see the end of the
    // output.
    close(pipe_fds[1]);
    if (error != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        std::exit(2);
    }
    return {pid, pipe_fds[0]};
}

ChildResult Finish(Child child) {
    ChildResult result;
    char chunk[4096];
    // Output is drained before waiting, since a child that fills the pipe would block and never
    // exit.
    for (;;) {
        const ssize_t n = read(child.stdout_fd, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        result.output.append(chunk, static_cast<std::size_t>(n));
    }
    close(child.stdout_fd);
    int status = 0;
    // wait4 reports the usage of this child, not a total over all children reaped so far.
    wait4(child.pid, &status, 0, &result.usage);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string SelfPath() {
    char path[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

double ValueOf(const std::string& output, const std::string& key, double fallback) {
    std::istringstream lines(output);
    std::string line;
    const std::string prefix = key + '=';
    while (std::getline(lines, line)) {
        // Matches only at the start of a line and including "=", so key "ns" skips "ns_total=5".
        // The first match wins, and text that is no number gives 0, not the fallback.
        if (line.rfind(prefix, 0) == 0) {
            return std::strtod(line.c_str() + prefix.size(), nullptr);
        }
    }
    return fallback;
}

void PrintGoal(const std::string& id, const std::string& what, bool met) {
    std::printf("goal %s: %s: %s\n", id.c_str(), what.c_str(), met ? "met" : "MISSED");
}

void PrintRatioGoal(const std::string& id, double figure, double reference,
                    const std::string& reference_name, double most) {
    const double ratio = figure / reference;
    char what[256];
    std::snprintf(what, sizeof what, "%.2fx %s (<= %.2gx)", ratio, reference_name.c_str(), most);
    // The unrounded ratio decides: 1.502 against 1.5 prints as 1.50x yet is missed. A 0/0 ratio is
    // missed too, as NaN compares false.
    PrintGoal(id, what, ratio <= most);
}

}  // namespace bench
