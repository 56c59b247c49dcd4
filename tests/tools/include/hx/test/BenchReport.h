#pragma once

// Benchmark programs that time their own runs (a held open, a road of samples) still hand
// ./bench.sh their figures in the benchmark library's report form, one run per row.

#include <string>
#include <vector>

namespace hx::test {

struct BenchRow {
    // "Row/args" for a Halvex figure, "Row@reference/args" for its reference.
    std::string name;
    // The time of one run in unit ("ns", "us", "ms", "s").
    double time = 0;
    const char* unit = "ns";
    // Where the row counts what it did: the speed the table compares instead of the time.
    double itemsPerSecond = 0;
};

// The value of a "--benchmark_out=FILE" argument, or empty.
std::string benchReportPath(int argc, char** argv);
void writeBenchReport(const std::string& path, const std::string& executable, const std::vector<BenchRow>& rows);

} // namespace hx::test
