#pragma once

// The benches' clock and what they print of a series of timed runs.
//
//   const auto start = Clock::now(); ...; times.push_back(millisecondsSince(start));
//   const Figures figures = figuresOf(times);     median, fastest and slowest, in ms
//   printFigures("what was timed", figures);      one line on standard output

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures
{
    double median = 0;
    double fastest = 0;
    double slowest = 0;
};

// `times` must not be empty.
inline Figures figuresOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

inline void printFigures(const char *what, const Figures &figures)
{
    std::printf("%-52s median %7.2f ms (fastest %7.2f, slowest %7.2f)\n", what, figures.median, figures.fastest,
                figures.slowest);
}
