#pragma once
// What hx_cmd asks of the machine: the OS name, root rights, the product's processes and their
// memory, the restart of the system service; and the text helpers of the facade's error lines.
// Outside programs run from an argument vector by absolute path, never through a shell, so a
// process name reaches pgrep as one argument whatever characters it holds.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace hx::cmd {

// The programs the tool runs; tests point them at recording scripts.
struct ToolPrograms {
    std::string uname = "/usr/bin/uname";
    std::string pgrep = "/usr/bin/pgrep";
    std::string pmap = "/usr/bin/pmap";
    std::string service = "/usr/sbin/service";
};
ToolPrograms& toolPrograms();

// Standard output of the program (argv[0] an absolute path); empty when it cannot start.
std::string runCmd(const std::vector<std::string>& argv);
std::string getOS();
bool runAsRoot();
bool isOSX();
bool isLINUX();
std::string getToolCfgPath();
// Blank-separated pids of the processes matching name; empty when none.
std::string getProcessPid(const std::string& name);
int64_t getProcessPidLong(const std::string& name);
// {"virtual": kB, "reserved": kB} from the totals line of pmap -x, or null.
nlohmann::json getMemInfo(const std::string& name);
std::vector<std::string> split(const std::string& text, char delimiter);
bool file_exists(const std::string& path);
// Restarts the system service and waits up to count seconds for process to run under a new pid.
// Throws a styled text when refused (macOS, not root).
bool restart_service(const std::string& service, const std::string& process, int32_t count);
// Pid of the service that holds the instance lock of the data folder, read from the kernel's
// table of file locks; 0 when nobody holds it.
int64_t serviceLockHolder(const std::string& dataFolder, const std::string& lockTable = "/proc/locks");
// Restarts the system service unit and waits up to count seconds for the data folder's service
// to run under another pid than before. False when the restart command fails or no service of
// this installation came back. Throws a styled text when refused (macOS, not root).
bool restartInstalledService(const std::string& unit, const std::string& dataFolder, int32_t count);
// printf into at most 4095 bytes.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string profileToString(int32_t profile);
// atol's reading: leading blanks, a sign, digits; 0 without digits.
int64_t leadingNumber(const std::string& text);

} // namespace hx::cmd
