/*
 * Collects per-iteration times from each run into a case-by-role table, keyed by splitting the
 * benchmark name at its last slash, while the console table still prints as usual. Afterwards the
 * table is walked to divide every "ours" role's time by each measured "ref:" role's time in the
 * same case, and to judge the plain "ours" role against an aim stored by SetAim. Seconds reads the
 * table in whichever clock the reporter was made with.
 */
#include "RatioReporter.h"

#include <cstdio>
#include <ostream>
#include <unistd.h>

// Colours only on a terminal, so that logs stay readable.
RatioReporter::RatioReporter(Time time)
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), m_time(time)
{}

double RatioReporter::Seconds(const std::string& caseName, const std::string& role) const
{
    const auto found = m_cases.find(caseName);
    if (found == m_cases.end())
        return 0;
    const auto measured = found->second.find(role);
    if (measured == found->second.end())
        return 0;
    // Unmeasured cases and roles read as 0, which the ratio table then skips as a reference.
    return m_time == Time::Cpu ? measured->second.cpuSeconds : measured->second.realSeconds;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred)
            continue;
        // Only single repetitions and the median aggregate are kept; the mean, the deviation and
        // any other aggregate are dropped.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !median)
            continue;
        const std::string& name = run.run_name.function_name;
        // The last slash splits the name: "PaintPage/ours:rescaled every paint" gives case
        // "PaintPage" and role "ours:rescaled every paint"; a name with no slash is ignored.
        const std::size_t slash = name.rfind('/');
        if (slash == std::string::npos)
            continue;
        // Later repetitions overwrite earlier ones until a median arrives; adjusted times come in
        // the run's unit, so dividing by its multiplier gives seconds, e.g. 250 microseconds / 1e6
        // = 0.00025 s.
        Measurement& m = m_cases[name.substr(0, slash)][name.substr(slash + 1)];
        // A median, once there is one, wins over the single repetitions.
        if (median || !m.median)
            m = Measurement{run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit),
                            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit),
                            median};
    }
}

int RatioReporter::PrintRatios() const
{
    int missed = 0;
    std::ostream& out = GetOutputStream();
    char line[256];
    const char* time = m_time == Time::Cpu ? "CPU" : "wall";
    std::snprintf(line, sizeof line,
                  "\nRatios: our %s time / the reference's %s time, medians of this run "
                  "(below 1.00 is faster)\n",
                  time, time);
    out << line;
    std::snprintf(line, sizeof line, "%-26s %-16s %-30s %7s %8s\n", "case", "ours", "reference", "ratio",
                  "aim");
    out << line;
    for (const auto& [caseName, roles] : m_cases) {
        for (const auto& entry : roles) {
            const std::string& referenceRole = entry.first;
            const double referenceSeconds = Seconds(caseName, referenceRole);
            // Only "ref:" roles with a time above 0 serve as denominators, so the ratio below
            // never divides by zero.
            if (referenceRole.rfind("ref:", 0) != 0 || referenceSeconds <= 0)
                continue;
            // The key is built the way SetAim builds it: case, "/", then the full "ref:" role.
            const auto aim = m_aims.find(caseName + "/" + referenceRole);
            for (const auto& other : roles) {
                const std::string& role = other.first;
                if (role.rfind("ours", 0) != 0)
                    continue;
                const double ratio = Seconds(caseName, role) / referenceSeconds;
                // Only the plain "ours" role is judged; variants such as "ours:rescaled every
                // paint" print a ratio with no aim and never count as missed.
                const bool judged = role == "ours" && aim != m_aims.end();
                // When not judged, the expression stops before reading aim, so aim is only read
                // when it was found.
                const bool met = !judged || ratio <= aim->second;
                missed += met ? 0 : 1;
                char aimText[32] = "";
                if (judged)
                    std::snprintf(aimText, sizeof aimText, "<= %.2f", aim->second);
                // substr(4) drops the "ref:" prefix; e.g. ours 400 us over the reference's 100 us
                // prints 4.000 with "<= 5.00" and "met" for an aim of 5.
                std::snprintf(line, sizeof line, "%-26s %-16s %-30s %7.3f %8s  %s\n", caseName.c_str(),
                              role.c_str(), referenceRole.substr(4).c_str(), ratio, aimText,
                              judged ? (met ? "met" : "MISSED") : "");
                out << line;
            }
        }
    }
    out << missed << " case(s) missed their aim" << std::endl;
    // The count of judged rows that missed, which main adds to its exit code.
    return missed;
}
