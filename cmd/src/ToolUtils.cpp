/*
 * Helpers for running system programs, reading their output and restarting services. Program paths
 * come from the shared toolPrograms(), and runProgram starts each one. Process lookups build on
 * getProcessPid, whose pid list getMemInfo hands on to pmap. The two restart functions require
 * root and refuse macOS; restart_service watches for a new pid under a process name,
 * restartInstalledService for a new holder of the data folder's lock.
 */
#include "hx/cmd/ToolUtils.h"

#include "hx/cmd/ArgsParse.h"

#include <Tivor/Base/InstanceLock.h>
#include <Tivor/Process/Environment.h>
#include <Tivor/Process/ProcessRunner.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace hx::cmd {

namespace {

// Filled by the first getOS call that gets an answer; an empty result is not kept, so the next
// call runs uname again.
std::string osCache;

Tivor::Process::Result runProgram(const std::vector<std::string>& argv, bool capture)
{
    Tivor::Process::Command command;
    command.argv = argv;
    command.environment = Tivor::Process::currentEnvironment();
    command.in = Tivor::Process::Redirect::null();
    command.out = capture ? Tivor::Process::Redirect::capture() : Tivor::Process::Redirect::null();
    command.err = Tivor::Process::Redirect::null();
    return Tivor::Process::run(command);
}

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\n\v\f\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

ToolPrograms& toolPrograms()
{
    static ToolPrograms programs;
    return programs;
}

// Gives the output whatever the exit status; getMemInfo, which needs the status, calls runProgram
// itself.
std::string runCmd(const std::vector<std::string>& argv)
{
    if (argv.empty()) {
        return {};
    }
    return runProgram(argv, true).out;
}

std::string getOS()
{
    if (osCache.empty()) {
        osCache = runCmd({toolPrograms().uname, "-s"});
        while (!osCache.empty() && std::string(" \n\r\t").find(osCache.back()) != std::string::npos) {
            osCache.pop_back();
        }
    }
    return osCache;
}

bool runAsRoot()
{
    return getuid() == 0;
}

bool isOSX()
{
    return getOS() == "Darwin";
}

bool isLINUX()
{
    return getOS() == "Linux";
}

std::string getToolCfgPath()
{
    return programArgs.getCurrentProcessPath() + "init.cfg";
}

// pgrep prints one pid per line; 7 and 8 come back as "7 8". No match gives an empty string.
std::string getProcessPid(const std::string& name)
{
    std::string pids = runCmd({toolPrograms().pgrep, name});
    for (char& c : pids) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return trimmed(pids);
}

// Reads up to the first character that is no digit: "7 8" gives 7, text without a number 0, and a
// value too large for the type its limit.
int64_t leadingNumber(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

int64_t getProcessPidLong(const std::string& name)
{
    return leadingNumber(getProcessPid(name));
}

// Returns null when there is no process, pmap fails or its last line has fewer than four words.
// From "total kB 2212 884 104" it takes 2212 and 884.
nlohmann::json getMemInfo(const std::string& name)
{
    std::string line;
    const std::vector<std::string> pids = split(getProcessPid(name), ' ');
    if (!pids.empty()) {
        std::vector<std::string> argv{toolPrograms().pmap, "-x"};
        argv.insert(argv.end(), pids.begin(), pids.end());
        const Tivor::Process::Result result = runProgram(argv, true);
        if (result.succeeded()) {
            const std::vector<std::string> lines = split(result.out, '\n');
            if (!lines.empty()) {
                line = lines.back();
            }
        }
    }
    const std::vector<std::string> pieces = split(line, ' ');
    if (pieces.size() < 4) {
        return nullptr;
    }
    return nlohmann::json{{"virtual", leadingNumber(pieces[2])}, {"reserved", leadingNumber(pieces[3])}};
}

// Runs of the delimiter count as one and no empty pieces come out, so aligned columns split into
// words and a final newline adds no empty last line.
std::vector<std::string> split(const std::string& text, char delimiter)
{
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(delimiter, at);
        if (start == std::string::npos) {
            break;
        }
        const std::size_t end = text.find(delimiter, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? text.size() : end;
    }
    return pieces;
}

bool file_exists(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

namespace {

// Throws rather than returning a result, so a caller cannot go on by mistake; runMain prints the
// text.
void refuseUnlessRootOnLinux()
{
    if (isOSX()) {
        throw styledText(Style::Error, "Not supported");
    }
    if (getuid() != 0) {
        throw styledText(Style::Error, "This command must run as root");
    }
}

} // namespace

bool restart_service(const std::string& service, const std::string& process, int32_t count)
{
    refuseUnlessRootOnLinux();
    if (service.empty()) {
        return false;
    }
    // Must be read before the restart, since success means a pid that is neither 0 nor this one.
    const int64_t before = process.empty() ? 0 : getProcessPidLong(process);
    runProgram({toolPrograms().service, service, "restart"}, false);
    int64_t after = process.empty() ? 0 : getProcessPidLong(process);
    // At most count more looks, one second apart; the loop ends early on a new pid, as when 100
    // becomes 200.
    for (int32_t pass = 0; pass < count && !process.empty() && !(after != 0 && after != before); ++pass) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        after = getProcessPidLong(process);
    }
    return after != 0 && after != before;
}

int64_t serviceLockHolder(const std::string& dataFolder, const std::string& lockTable)
{
    // Another process named hx_service (a second installation, a test) is not this
    // installation's service: the holder of its data folder's lock is.
    struct stat lock {};
    if (::stat(Tivor::InstanceLock::lockPath(dataFolder).c_str(), &lock) != 0) {
        return 0;
    }
    char identity[64];
    // The table names a file by device and inode, not by path: device numbers in hexadecimal with
    // at least two digits, the inode in decimal.
    std::snprintf(identity, sizeof identity, "%02x:%02x:%llu", major(lock.st_dev), minor(lock.st_dev),
                  static_cast<unsigned long long>(lock.st_ino));
    std::ifstream table(lockTable);
    std::string line;
    while (std::getline(table, line)) {
        // "1: FLOCK  ADVISORY  WRITE 800 fe:00:11069393 0 EOF"; a waiter's line has "->"
        // where the kind stands.
        std::istringstream fields(line);
        std::string number, kind, mode, access, file;
        int64_t pid = 0;
        if (!(fields >> number >> kind) || kind != "FLOCK") {
            continue;
        }
        // Whole words are compared, so an inode that merely begins with the same digits does not
        // match.
        if (fields >> mode >> access >> pid >> file && file == identity && pid > 0) {
            return pid;
        }
    }
    return 0;
}

bool restartInstalledService(const std::string& unit, const std::string& dataFolder, int32_t count)
{
    refuseUnlessRootOnLinux();
    if (unit.empty()) {
        return false;
    }
    const int64_t before = serviceLockHolder(dataFolder);
    if (!runProgram({toolPrograms().service, unit, "restart"}, false).succeeded()) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(count);
    for (;;) {
        // The look comes before the deadline test, so even a count of 0 gets one look.
        const int64_t after = serviceLockHolder(dataFolder);
        if (after != 0 && after != before) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string formatString(const char* format, ...)
{
    char buffer[4096] = {};
    va_list arguments;
    va_start(arguments, format);
    // Output beyond 4095 characters is cut; the buffer still ends in a zero.
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return buffer;
}

std::string profileToString(int32_t profile)
{
    static const char* const names[] = {"DEFAULT", "ON_EXEC", "ON_ACCESS", "ON_DEMAND", "PERMANENT_PROTECTION",
                                        "ON_PREFETCH"};
    // The bound 5 is the last index of names and has to change with it.
    return profile >= 0 && profile <= 5 ? names[profile] : "UNKNOWN";
}

} // namespace hx::cmd
