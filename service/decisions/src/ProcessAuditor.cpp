/*
 * Keeps the command lines of started processes by pid, so they can be looked up later. audit()
 * queues a sample on _pool; doAudit() answers it, reads and parses the process's argument area,
 * and stores the result; getAuditCmdLine() serves it and counts the use. When the cache reaches
 * _limit, clearLeastUsed() drops the entries with the lowest rate of use. _mutex guards _limit,
 * _cmdLines and _usage, and the two maps gain and lose their pids together.
 */
#include "Tivor/Decisions/ProcessAuditor.h"

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/LogRepeatLimiter.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/Proc/ProcessInfo.h"
#include "Tivor/Sample/Sample.h"

#include <Poco/Delegate.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace Tivor {

using Configuration::ConfigurationManager;
using Configuration::IConfigurationManager;

namespace {

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("proc_audit");
    return instance;
}

int64_t systemMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A queued audit's sample: answered and deleted by whoever ends first, the audit or a pool
// that stops with the task still queued, so no sample is lost or answered twice.
class HeldSample {
public:
    explicit HeldSample(Sample* sample) : _sample(sample) {}
    ~HeldSample()
    {
        if (_sample != nullptr) {
            _sample->allow(0);
            delete _sample;
        }
    }
    HeldSample(const HeldSample&) = delete;
    HeldSample& operator=(const HeldSample&) = delete;

    // Passes ownership to the caller and leaves null behind, so the destructor neither answers nor
    // deletes the sample again.
    Sample* take() { return std::exchange(_sample, nullptr); }

private:
    Sample* _sample;
};

} // namespace

ProcessAuditor::ProcessAuditor(ConfigurationManager& configuration, Sources sources)
    : _configuration(configuration), _sources(std::move(sources))
{
    // Empty sources get the real implementations here, so later code can call _sources.now without
    // a check.
    if (!_sources.readArea)
        _sources.readArea = [](pid_t pid, std::vector<char>& area) { return Proc::processArgumentArea(pid, area); };
    if (!_sources.now)
        _sources.now = systemMilliseconds;
    {
        std::lock_guard lock(_mutex);
        readLimit();
    }
    _configuration.configChanged += Poco::delegate(this, &ProcessAuditor::configChangedDelegate);
}

ProcessAuditor::~ProcessAuditor()
{
    // Unsubscribes first, so no configuration change reaches a half-destroyed object. The pool
    // stops next because its tasks use this.
    _configuration.configChanged -= Poco::delegate(this, &ProcessAuditor::configChangedDelegate);
    _pool.stop();
}

// The caller must hold _mutex. A lower limit evicts nothing at once; that happens when doAudit()
// next stores an entry. At 0 nothing new is stored.
void ProcessAuditor::readLimit()
{
    // The key is 64 bits wide; the cache counts in 32.
    _limit = static_cast<uint32_t>(_configuration.getUInt64(
        IConfigurationManager::PROFILE_DEFAULT, Configuration::process_audit_entries_limit, false));
    LOG4CPLUS_INFO(logger(), "Record limit for process audit is set to " << _limit);
}

void ProcessAuditor::configChangedDelegate(const void* /*sender*/, const std::string& key)
{
    onConfigChanged(key);
}

void ProcessAuditor::onConfigChanged(const std::string& key)
{
    if (key != Configuration::process_audit_entries_limit)
        return;
    std::lock_guard lock(_mutex);
    readLimit();
}

void ProcessAuditor::releaseSample(Sample* sample)
{
    sample->allow(0);
    delete sample;
}

// Owns the sample on every path: it is answered and deleted at once if auditing is off or the
// queue is full, otherwise by way of HeldSample.
void ProcessAuditor::audit(Sample* sample)
{
    std::lock_guard lock(_mutex);
    if (_limit == 0) {
        releaseSample(sample);
        return;
    }
    // Checked and filled under one hold of _mutex, so two callers can't both take the last place.
    if (_pool.waiting() < MaxWaiting) {
        // The shared pointer keeps the lambda copyable, which a HeldSample captured by value would
        // not.
        auto held = std::make_shared<HeldSample>(sample);
        _pool.enqueue([this, held] { doAudit(held->take()); });
        return;
    }
    // A burst of process starts on a busy machine, no fault: one line a second with the count.
    HX_LOG_WARN_LIMITED(logger(), "Audit processor can not add a new task, reached max queue size:(" << MaxWaiting << ")");
    releaseSample(sample);
}

void ProcessAuditor::doAudit(Sample* sample)
{
    // Copied out first, because releaseSample() deletes the sample.
    const int pid = sample->pid;
    // The kernel side gets its answer before the command line is read.
    releaseSample(sample);
    {
        // The limit may have become 0 while the audit waited.
        std::lock_guard lock(_mutex);
        if (_limit == 0)
            return;
    }

    std::string executable;
    // Read without _mutex, so that lookups and new audits don't wait for it; the limit is
    // therefore checked again afterwards.
    std::string cmdLine = getCommandLine(pid, _sources.readArea, &executable);
    if (cmdLine.empty())
        return;
    // One line a process would bury the log under a build's thousands of processes a minute.
    HX_LOG_INFO_LIMITED(logger(), "Added " << pid << ":" << logSafe(executable));

    std::lock_guard lock(_mutex);
    if (_limit == 0)
        return;
    _cmdLines[pid] = Entry{std::move(cmdLine), std::move(executable)};
    // A pid already known gets its new command line but keeps its earlier count and creation time.
    _usage.try_emplace(pid, Usage{1, _sources.now()});
    if (_cmdLines.size() >= _limit)
        clearLeastUsed();
}

void ProcessAuditor::clearLeastUsed()
{
    const int64_t now = _sources.now();
    struct Ranked {
        double rate;
        int32_t pid;
    };
    std::vector<Ranked> ranking;
    ranking.reserve(_usage.size());
    for (const auto& [pid, usage] : _usage) {
        const int64_t age = now - usage.created;
        // Uses per millisecond: 1 use in 1000 ms gives 0.001 and goes before 5 uses in 2000 ms at
        // 0.0025. An entry made this very millisecond, or after the clock was set back, ranks last
        // instead of dividing by zero or going negative.
        const double rate = age > 0 ? static_cast<double>(usage.count) / static_cast<double>(age)
                                    : std::numeric_limits<double>::infinity();
        ranking.push_back({rate, pid});
    }
    std::sort(ranking.begin(), ranking.end(), [](const Ranked& a, const Ranked& b) { return a.rate < b.rate; });

    // Beyond the quarter, whatever the limit was lowered below; never more than is held.
    const size_t size = _cmdLines.size();
    // With 100 entries and a limit of 100 this drops 25. With the limit lowered to 40 it drops 60
    // + 25 = 85; at 10 the sum is 115 and is capped at 100. Below 4 entries the quarter rounds to
    // 0, so only the excess goes.
    const size_t drop = std::min({size, size - std::min<size_t>(size, _limit) + size / 4, ranking.size()});
    for (size_t i = 0; i < drop; ++i) {
        _cmdLines.erase(ranking[i].pid);
        _usage.erase(ranking[i].pid);
        LOG4CPLUS_TRACE(logger(), "Dropped info for pid " << ranking[i].pid);
    }
    LOG4CPLUS_INFO(logger(), "Deleted " << drop << " entries");
}

std::string ProcessAuditor::getAuditCmdLine(int pid)
{
    std::lock_guard lock(_mutex);
    std::string cmdLine;
    std::string executable;
    if (const auto found = _cmdLines.find(pid); found != _cmdLines.end()) {
        // Storing counts as the first use, so the first lookup brings the count to 2 and helps the
        // entry survive eviction.
        auto [usage, created] = _usage.try_emplace(pid, Usage{1, _sources.now()});
        ++usage->second.count;
        cmdLine = found->second.cmdLine;
        executable = found->second.executable;
    }
    LOG4CPLUS_DEBUG(logger(), "Using " << pid << ":" << logSafe(executable));
    return cmdLine;
}

std::string ProcessAuditor::getCommandLine(int pid, const AreaReader& readArea, std::string* executable)
{
    std::vector<char> area;
    int error = 0;
    try {
        error = readArea ? readArea(pid, area) : Proc::processArgumentArea(pid, area);
    } catch (const std::bad_alloc&) {
        // An empty result is the failure signal for the caller: doAudit() then stores nothing for
        // this pid.
        LOG4CPLUS_WARN(logger(), "Failed to allocate memory, can't get process cmdline for pid " << pid);
        return {};
    }
    if (error != 0) {
        // Most often a process that ended before it was read: common on a busy machine.
        HX_LOG_INFO_LIMITED(logger(),
                            "KERN_PROCARGS2 sysctl failed, can't get process cmdline for pid " << pid << ", err: " << error);
        return {};
    }
    if (executable != nullptr)
        *executable = executableOf(area.data(), area.size());
    return parseArgumentArea(pid, area.data(), area.size());
}

std::string ProcessAuditor::executableOf(const char* area, size_t size)
{
    constexpr size_t start = sizeof(int32_t);
    if (size <= start)
        return {};
    // The search is bounded by size, so a path cut off before its NUL gives an empty string.
    const void* end = std::memchr(area + start, '\0', size - start);
    if (end == nullptr)
        return {};
    return std::string(area + start, static_cast<const char*>(end));
}

// The area holds a 32-bit argument count, the executable path, a run of NULs, then the arguments,
// each ended by a NUL. For count 2, "/bin/ls", three NULs, "ls", "-l", the path ends at offset 11,
// begin is 14 and the second argument's NUL is at 19, so 5 bytes become "ls -l". What follows the
// counted arguments is left out.
std::string ProcessAuditor::parseArgumentArea(int pid, const char* area, size_t size)
{
    int32_t argc = 0;
    size_t at = sizeof(argc);
    if (size >= sizeof(argc))
        std::memcpy(&argc, area, sizeof(argc));
    // The executable path, which is not part of the command line.
    if (size > at)
        while (at < size && area[at] != '\0')
            ++at;
    if (at >= size) {
        HX_LOG_WARN_LIMITED(logger(), "Process cmdline empty for pid " << pid);
        return {};
    }
    while (at < size && area[at] == '\0')
        ++at;
    if (at >= size) {
        HX_LOG_INFO_LIMITED(logger(), "Process cmdline empty for pid " << pid);
        return {};
    }

    const size_t begin = at;
    size_t end = begin;
    std::string cmdLine;
    if (argc > 0) {
        int32_t found = 0;
        bool nulSeen = false;
        for (; at < size; ++at) {
            if (area[at] != '\0')
                continue;
            nulSeen = true;
            // If the area ends before argc arguments are found, end stays at the last NUL and an
            // unfinished argument is dropped.
            end = at;
            if (++found == argc)
                break;
        }
        if (nulSeen) {
            cmdLine.assign(area + begin, end - begin);
            // Separators become blanks, so an argument that itself contains a blank can no longer
            // be told from two.
            std::replace(cmdLine.begin(), cmdLine.end(), '\0', ' ');
        }
    }
    LOG4CPLUS_TRACE(logger(), "Done getting process cmdline. Pid(" << pid << "), begin("
                                                                   << static_cast<const void*>(area + begin)
                                                                   << "), end(" << static_cast<const void*>(area + end)
                                                                   << "), stack size(" << size << "), nargs(" << argc
                                                                   << ")");
    if (cmdLine.empty())
        LOG4CPLUS_WARN(logger(), "Failed to convert process cmdline for pid " << pid);
    return cmdLine;
}

} // namespace Tivor
