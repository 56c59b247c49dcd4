#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace Tivor::Process {
class Child;
}

namespace hx::test {

// A private temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder, without a trailing "/".
    const std::string& path() const { return _path; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const { return _path + "/" + relative; }

private:
    std::string _path;
};

// The source tree, for fixtures and shipped files such as install/.
std::string sourceDir();

// A data folder as provisioning lays it down: etc/ with the shipped secrets
// (etc/hx_secrets.json, mode 0600) and log/.
void makeDataFolder(const std::string& folder);

// As root, makes the product's system accounts (the group halvex and the web proxy's
// account SquidProxy) when they are missing, as provisioning does, so that a test that runs
// the proxy does not depend on another having provisioned first. True when both exist.
bool ensureProductAccounts();

std::string readFile(const std::string& path);
// How often part stands in text, counted without overlaps.
std::size_t occurrences(const std::string& text, const std::string& part);
// The command line of a running process, its arguments joined by NULs; empty once the process
// has ended, also when it ends while being read (a stream read then fails with an exception).
std::string processCommandLine(const std::string& pid);
void writeFile(const std::string& path, const std::string& text, mode_t mode = 0600);
bool fileExists(const std::string& path);
void makeFolders(const std::string& path);

// A program built by this build tree: <binary dir>/bin/<name>.
std::string programPath(const std::string& name);

// Polls the condition every few milliseconds until it holds; false when the time runs out.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Waits until the file exists and holds the text; false when the time runs out.
bool waitForTextInFile(const std::string& path, const std::string& text,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Waits until the process has installed a handler for each of the signals (SigCgt), so that
// they no longer end it by their default action; false when the time runs out. (Blocked
// masks tell less: libraries block everything for a moment while the program loads, and a
// thread in sigwait shows its waited signals unblocked.)
bool waitForSignalsHandled(pid_t pid, const std::vector<int>& signals,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Waits until the thread (a task of this process) sleeps in the kernel, as one blocked in a
// lock or a wait does; false when the time runs out. A check that the thread did not get in,
// made after this, cannot pass merely because the thread had not started yet.
bool waitForThreadAsleep(pid_t tid, std::chrono::milliseconds timeout = std::chrono::seconds(10));

struct ChildOptions {
    // Variables set (or replaced) in the child's environment, which is otherwise ours.
    std::vector<std::pair<std::string, std::string>> env;
    // Variables removed from the child's environment.
    std::vector<std::string> unsetEnv;
    // Start from an empty environment instead of ours (env still applies).
    bool emptyEnv = false;
    // A file the child reads as stdin instead of /dev/null.
    std::string stdinPath{};
    // A pipe the test writes with writeStdin() while the child runs (instead of stdinPath).
    bool stdinPipe = false;
};

struct ChildResult {
    bool exited = false;    // ended through exit(); exitCode is valid
    int exitCode = -1;
    int signal = 0;         // the signal that ended it, when not exited
    bool timedOut = false;  // did not end in time and was killed
    std::string out;        // everything it wrote to stdout
    std::string err;        // everything it wrote to stderr
};

// A child process started from an argument vector (no shell), stdin from /dev/null,
// stdout and stderr captured in files. Signals start at their defaults and unblocked.
// A child still running when the object goes is killed.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const;
    void sendSignal(int signal);
    // Waits for the end; when the time runs out the child is killed and timedOut is set.
    ChildResult wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // What it wrote so far.
    std::string out() const;
    std::string err() const;
    // With stdinPipe: writes the text to the child's standard input; closeStdin() gives it
    // end of file. Throws std::runtime_error when the child has no pipe or stopped reading.
    void writeStdin(const std::string& text);
    void closeStdin();

private:
    std::unique_ptr<TempDir> _outputs;
    int _stdin = -1;
    std::unique_ptr<Tivor::Process::Child> _child;
};

// Starts a child and waits for its end.
ChildResult runChild(const std::vector<std::string>& argv, const ChildOptions& options = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Bytes as lower-case hex digits, and back (whitespace is not allowed; throws
// std::invalid_argument on a digit that is not hex or an odd count).
std::string toHex(const std::string& bytes);
std::string fromHex(const std::string& hex);

// The test file the installed engine detects: the kit's default signature set holds it as hex
// only, so the file is made from it.
std::string kitTestString();

// Configuration files made with the built hx_conftool and the secrets of a data folder
// (<dataFolder>/etc/hx_secrets.json), as provisioning makes them. Both throw
// std::runtime_error with the tool's stderr when it fails.
void writeConfiguration(const std::string& dataFolder, const std::string& json, const std::string& path);
// The deciphered file as the tool prints it (JSON, indented 2 spaces).
std::string readConfiguration(const std::string& dataFolder, const std::string& path);

// The catalog database of a data folder (<dataFolder>/etc/xml_catalog.db) built from the
// shipped catalogs with the built hx_xmlcatalog, as provisioning builds it. Throws
// std::runtime_error with the tool's stderr when it fails.
void makeCatalogDatabase(const std::string& dataFolder);

// Runs the sqlcipher shell on a database with the script as its input (no shell between).
ChildResult runSqlcipher(const std::string& database, const std::string& script);

} // namespace hx::test
