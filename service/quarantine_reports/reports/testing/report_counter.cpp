// Opens the report database of a data folder in a process of its own, adds 1 to one counter
// and prints the new value: what a restarted service sees of the counters it persisted.
//
// usage: hx_report_counter DATA_FOLDER COUNTER
#include "Tivor/Reports/ReportManager.h"
#include "Tivor/Storage/Storage.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER COUNTER\n", argv[0]);
        return 2;
    }
    // The database's key comes from the folder's secrets; this helper only switches SQLite's mode.
    Tivor::Storage storage{""};
    Tivor::ReportManager reports(Tivor::ReportManager::Options{argv[1], {}, nullptr, &storage});
    if (!reports.connectDb())
        return 1;
    std::printf("%lld\n", static_cast<long long>(reports.incStatCounter(std::atoi(argv[2]), 1)));
    return reports.disconnectDb() ? 0 : 1;
}
