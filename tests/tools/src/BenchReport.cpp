/*
 * Lets a hand-written benchmark accept Google Benchmark's output option and write its rows in that
 * library's JSON layout.
 */
#include "hx/test/BenchReport.h"

#include <fstream>

namespace hx::test {

std::string benchReportPath(int argc, char** argv)
{
    const std::string option = "--benchmark_out=";
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Matches only at the start of an argument; the last match wins, and without one the path
        // stays empty.
        if (arg.rfind(option, 0) == 0)
            path = arg.substr(option.size());
    }
    return path;
}

void writeBenchReport(const std::string& path, const std::string& executable, const std::vector<BenchRow>& rows)
{
    std::ofstream out(path);
    out << "{\n  \"context\": {\"executable\": \"" << executable << "\"},\n  \"benchmarks\": [\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BenchRow& row = rows[i];
        // Each row stands for one iteration, with the same figure as real and CPU time.
        out << "    {\"name\": \"" << row.name << "\", \"run_name\": \"" << row.name
            << "\", \"run_type\": \"iteration\", \"iterations\": 1, \"real_time\": " << row.time
            << ", \"cpu_time\": " << row.time << ", \"time_unit\": \"" << row.unit << "\"";
        // A rate of zero or less means there is none to report.
        if (row.itemsPerSecond > 0)
            out << ", \"items_per_second\": " << row.itemsPerSecond;
        // JSON allows no trailing comma: of two rows, only the first gets one.
        out << "}" << (i + 1 < rows.size() ? "," : "") << "\n";
    }
    out << "  ]\n}\n";
}

} // namespace hx::test
