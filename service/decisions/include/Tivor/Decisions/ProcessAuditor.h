#pragma once

#include "Tivor/Intercept/WorkerPool.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace Tivor {

namespace Configuration {
class ConfigurationManager;
}

class Sample;

// Keeps the command line of every process the kernel side reports as executed, in a cache
// bounded by "process.audit.entries.limit" (0 turns auditing off). Each sample is answered
// allow before its command line is read, so the kernel never waits for the audit.
class ProcessAuditor {
public:
    // Fills the area as Proc::processArgumentArea does; 0 or errno.
    using AreaReader = std::function<int(pid_t pid, std::vector<char>& area)>;
    // Milliseconds since the epoch.
    using Clock = std::function<int64_t()>;

    struct Sources {
        AreaReader readArea;
        Clock now;
    };

    // Empty sources read /proc and the system clock. The limit follows the configuration,
    // which must outlive the auditor.
    explicit ProcessAuditor(Configuration::ConfigurationManager& configuration, Sources sources = {});
    ~ProcessAuditor();
    ProcessAuditor(const ProcessAuditor&) = delete;
    ProcessAuditor& operator=(const ProcessAuditor&) = delete;

    // Takes the sample; it is answered allow and deleted on every path.
    void audit(Sample* sample);
    // The cached command line, or an empty text.
    std::string getAuditCmdLine(int pid);
    void onConfigChanged(const std::string& key);

    // The command line, and into executable (when given) the path of the program.
    static std::string getCommandLine(int pid, const AreaReader& readArea = {}, std::string* executable = nullptr);
    // The command line held in an argument area of size bytes: argv joined by single spaces.
    static std::string parseArgumentArea(int pid, const char* area, size_t size);
    // The program's path that heads an argument area; empty when the area holds none whole.
    static std::string executableOf(const char* area, size_t size);

    static constexpr size_t MaxWaiting = 20;

private:
    struct Usage {
        uint32_t count = 1;
        int64_t created = 0;
    };

    void doAudit(Sample* sample);
    static void releaseSample(Sample* sample);
    // The caller holds _mutex.
    void clearLeastUsed();
    void readLimit();
    void configChangedDelegate(const void* sender, const std::string& key);

    Configuration::ConfigurationManager& _configuration;
    Sources _sources;
    uint32_t _limit = 0;
    struct Entry {
        std::string cmdLine;
        // What the log names the process by: its arguments may hold passwords and tokens.
        std::string executable;
    };
    std::unordered_map<int32_t, Entry> _cmdLines;
    std::unordered_map<int32_t, Usage> _usage;
    std::mutex _mutex;
    // Last, so that its thread ends before the members it uses go.
    WorkerPool _pool{1};
};

} // namespace Tivor
