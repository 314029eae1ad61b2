#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

// Prints Google Benchmark's usual table and, at the end, for every measured case the ratio
// of our time to the reference's time from the same run (medians when the run has
// repetitions), with the aim it is held to.
//
// Benchmarks are named "<case>/<role>": the role "ours" (and "ours:<variant>" for further
// implementations shown for comparison) against every "ref:<what>" of the same case.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Which time the ratios compare: CPU time for work done on the benchmark's thread, wall
    // time for work that other threads do while it waits.
    enum class Time
    {
        Cpu,
        Wall,
    };

    explicit RatioReporter(Time time = Time::Cpu);

    // Our time may be at most aim times the reference's (1.0: at least as fast).
    void SetAim(const std::string& caseName, const std::string& reference, double aim)
    {
        m_aims[caseName + "/ref:" + reference] = aim;
    }

    void ReportRuns(const std::vector<Run>& runs) override;

    // Prints the ratio table; returns the number of cases that missed their aim.
    int PrintRatios() const;

    // Seconds per iteration of a case's role, in the time compared (0 when not measured).
    double Seconds(const std::string& caseName, const std::string& role) const;

private:
    struct Measurement
    {
        double cpuSeconds = 0; // per iteration
        double realSeconds = 0;
        bool median = false;
    };
    std::map<std::string, std::map<std::string, Measurement>> m_cases; // case -> role -> time
    std::map<std::string, double> m_aims;
    Time m_time;
};
