#pragma once
// What the compile benchmarks share: tcc run on a C file, the check that a run wrote its object,
// and measurements taken in turn, round after round, so that a drifting machine or disk touches
// each alike, reported as median, minimum and maximum with the medians of per-round ratios.
// Any failed piece of work throws BenchFailure; main reports it and returns 1, so that no figure
// is printed for work that was not done.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <utility>
#include <vector>

extern char **environ;

namespace roundbench {

struct BenchFailure
{
    std::string why;
};

[[noreturn]] inline void fail(const std::string &why)
{
    throw BenchFailure{why};
}

inline void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out)
        fail("cannot write " + path);
}

// File times come from the coarse clock, which may lag the fine one.
inline timespec now()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return t;
}

// The file was written at or after since: a build overwrites the objects of the last one, so the
// benchmarks leave them in place and check their time instead of removing them first.
inline bool writtenSince(const std::string &path, const timespec &since)
{
    struct stat info{};
    if (stat(path.c_str(), &info) != 0 || info.st_size == 0)
        return false;
    return info.st_mtim.tv_sec > since.tv_sec
        || (info.st_mtim.tv_sec == since.tv_sec && info.st_mtim.tv_nsec >= since.tv_nsec);
}

// "tcc -c source -o object", started with an argument list (no shell).
inline void compileWithTcc(const std::string &source, const std::string &object)
{
    const timespec before = now();
    const char *argv[] = {"tcc", "-c", source.c_str(), "-o", object.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "tcc", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
        fail("tcc could not be started (is it installed?)");
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            fail("tcc could not be waited for");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("tcc failed");
    if (!writtenSince(object, before))
        fail("tcc left no object file");
}

struct Measure
{
    const char *name;
    std::function<void()> run;
    std::vector<double> seconds;
};

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "--rounds N" and "--dir FOLDER"; false (after the usage line) for anything else.
inline bool parseArguments(int argc, char **argv, const char *program, int &rounds, std::string &folder)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--dir FOLDER]\n", program);
            return false;
        }
    }
    if (rounds < 1) {
        std::fprintf(stderr, "%s: --rounds needs a number of at least 1\n", program);
        return false;
    }
    return true;
}

// One unmeasured round (it writes the files the later rounds overwrite and fills caches), then
// the measured rounds.
inline void runRounds(std::vector<Measure> &measures, int rounds)
{
    for (Measure &m : measures)
        m.run();
    for (int r = 0; r < rounds; ++r) {
        for (Measure &m : measures) {
            const auto begin = std::chrono::steady_clock::now();
            m.run();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
            m.seconds.push_back(took.count());
        }
    }
}

// The table: each measurement's median, minimum and maximum, and units per second at the median.
inline void printTable(const std::vector<Measure> &measures, double units, const char *unitName)
{
    std::printf("%-28s %10s %10s %10s %14s\n", "", "median ms", "min ms", "max ms", (std::string(unitName) + "/s").c_str());
    for (const Measure &m : measures) {
        const double mid = median(m.seconds);
        std::printf("%-28s %10.1f %10.1f %10.1f %14.0f\n", m.name, mid * 1e3,
                    *std::min_element(m.seconds.begin(), m.seconds.end()) * 1e3,
                    *std::max_element(m.seconds.begin(), m.seconds.end()) * 1e3, units / mid);
    }
}

// The median, minimum and maximum over the rounds of measure a's time divided by measure b's.
struct Ratio
{
    double median;
    double min;
    double max;
};

inline Ratio ratio(const std::vector<Measure> &measures, std::size_t a, std::size_t b)
{
    std::vector<double> perRound;
    for (std::size_t r = 0; r < measures[a].seconds.size(); ++r)
        perRound.push_back(measures[a].seconds[r] / measures[b].seconds[r]);
    return {median(perRound), *std::min_element(perRound.begin(), perRound.end()),
            *std::max_element(perRound.begin(), perRound.end())};
}

inline int runMain(const char *program, const std::function<int()> &body)
{
    try {
        return body();
    } catch (const BenchFailure &failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: FAILED: %s\n", program, failure.why.c_str());
        return 1;
    }
}

} // namespace roundbench
