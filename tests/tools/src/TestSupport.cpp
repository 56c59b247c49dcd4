/*
 * Gives tests their scratch folders, file helpers, polling waits and child processes, and wraps
 * the product's command-line tools. Most of the tool wrappers end in runChild, which starts a
 * ChildProcess and waits for it. A ChildProcess sends its output to files in its own TempDir, so
 * the output can be read before, during and after the wait. The wait functions poll until a
 * condition holds or the time is up, and report a timeout by returning false instead of throwing.
 */
#include "hx/test/TestSupport.h"

#include "Tivor/Process/Child.h"
#include "Tivor/Process/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hx::test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string;
    // afterwards it holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "hx-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    _path = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload reports failure without a filesystem exception, which must not leave
    // a destructor.
    std::error_code ignored;
    fs::remove_all(_path, ignored);
}

std::string sourceDir()
{
    return HX_SOURCE_DIR;
}

void makeFolders(const std::string& path)
{
    fs::create_directories(path);
}

// The folders are made first because writeFile does not create missing parents. The secrets file
// is a copy of the defaults in the source tree, readable and writable by its owner alone.
void makeDataFolder(const std::string& folder)
{
    makeFolders(folder + "/etc");
    makeFolders(folder + "/log");
    makeFolders(folder + "/run");
    writeFile(folder + "/etc/hx_secrets.json", readFile(sourceDir() + "/install/hx_secrets.defaults.json"), 0600);
}

// Returns whether both the user and the group exist. Only root goes on to run the provisioning
// script; any other user just gets the answer as it stands. After the script the accounts are
// looked up again, so the result rests on what exists and not on the exit code, which is a
// separate test expectation.
bool ensureProductAccounts()
{
    auto present = [] { return ::getpwnam("SquidProxy") != nullptr && ::getgrnam("halvex") != nullptr; };
    if (present() || ::geteuid() != 0)
        return present();
    const ChildResult made =
        runChild({"/bin/bash", sourceDir() + "/install/provision-accounts.sh"}, {}, std::chrono::seconds(60));
    EXPECT_TRUE(made.exited && made.exitCode == 0) << made.err;
    return present();
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts matches that do not overlap, because each search resumes behind the previous match: "aa"
// occurs twice in "aaaa". An empty part gives 0; without that check the search position would
// never advance.
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

// The kernel separates the arguments with NUL bytes and these stay in the result, so a caller has
// to search for single arguments or allow for the separators. A process that has gone gives an
// empty string.
std::string processCommandLine(const std::string& pid)
{
    std::string text;
    const int fd = ::open(("/proc/" + pid + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // Appends by length, since the buffer holds NUL bytes and a plain C string append would
        // stop at the first one.
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// Replaces any earlier content. The inner block closes the stream, and so flushes it, before the
// mode is set; chmod is used because, unlike the mode at creation, it is not cut down by the
// umask.
void writeFile(const std::string& path, const std::string& text, mode_t mode)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("cannot write " + path);
        out << text;
    }
    ::chmod(path.c_str(), mode);
}

bool fileExists(const std::string& path)
{
    std::error_code ignored;
    return fs::exists(path, ignored);
}

std::string programPath(const std::string& name)
{
    return std::string(HX_BINARY_DIR) + "/bin/" + name;
}

// The condition runs on the calling thread, at least once even with a zero timeout. A slow
// condition can overrun the timeout, as the clock is read only between calls.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool waitForTextInFile(const std::string& path, const std::string& text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Opens the file afresh each round, so one that is created or replaced during the wait is
        // noticed. Searching the whole content also finds text that arrived in several writes.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream content;
            content << in.rdbuf();
            if (content.str().find(text) != std::string::npos)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool waitForSignalsHandled(pid_t pid, const std::vector<int>& signals, std::chrono::milliseconds timeout)
{
    // The mask in /proc has bit n-1 for signal n, so SIGINT (2) and SIGTERM (15) give 0x2 | 0x4000
    // = 0x4002. Signal numbers must lie between 1 and 64. An empty list gives 0, which is met in
    // the first round.
    unsigned long long wanted = 0;
    for (const int signal : signals)
        wanted |= 1ULL << (signal - 1);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    for (;;) {
        std::ifstream in(status);
        std::string line;
        unsigned long long caught = 0;
        while (std::getline(in, line)) {
            // The label is seven characters long and a hexadecimal mask follows it; stoull skips
            // the tab between them. If the process is gone no line matches and caught stays 0.
            if (line.rfind("SigCgt:", 0) == 0)
                caught = std::stoull(line.substr(7), nullptr, 16);
        }
        if ((caught & wanted) == wanted)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Works only for threads of the calling process, because it looks under /proc/self/task. Both the
// interruptible (S) and the uninterruptible (D) sleep count as asleep.
bool waitForThreadAsleep(pid_t tid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string stat = "/proc/self/task/" + std::to_string(tid) + "/stat";
    for (;;) {
        std::ifstream in(stat);
        std::string line;
        std::getline(in, line);
        const auto name = line.rfind(')'); // the thread name may hold spaces and parentheses
        // The state letter stands two places after the closing parenthesis: in "42 (a) b) S 1" the
        // last one is at index 7 and the S at 9. The size check covers an empty or short line.
        if (name != std::string::npos && name + 2 < line.size() && (line[name + 2] == 'S' || line[name + 2] == 'D'))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

namespace {

// Builds the environment in a fixed order: inherited entries, minus the unset names, plus the
// options' own settings. A name that is both unset and set therefore ends up set.
std::vector<std::string> childEnvironment(const ChildOptions& options)
{
    std::vector<std::string> base;
    if (!options.emptyEnv)
        base = Tivor::Process::currentEnvironment();
    std::erase_if(base, [&options](const std::string& entry) {
        // Cuts at the first '=', so a value that contains one does not disturb the name: "A=b=c"
        // is A.
        const std::string name = entry.substr(0, entry.find('='));
        return std::find(options.unsetEnv.begin(), options.unsetEnv.end(), name) != options.unsetEnv.end();
    });
    // Later settings of a name win.
    std::map<std::string, std::string> variables;
    for (const auto& [name, value] : options.env)
        variables[name] = value;
    return Tivor::Process::withVariables(std::move(base), variables);
}

std::string readIfPresent(const std::string& path)
{
    return fileExists(path) ? readFile(path) : std::string();
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options)
    : _outputs(std::make_unique<TempDir>())
{
    if (argv.empty())
        throw std::invalid_argument("ChildProcess: empty argument vector");
    // Output goes to files rather than pipes, so that out() and err() can look at it while
    // the child runs and nothing blocks when a test never waits.
    Tivor::Process::Command command;
    command.argv = argv;
    command.environment = childEnvironment(options);
    std::string input = options.stdinPath;
    if (options.stdinPipe) {
        // A FIFO that we hold open for reading and writing: opening it for the child then never
        // blocks, and the child sees end of file only once closeStdin() lets our end go.
        input = *_outputs / "stdin";
        if (::mkfifo(input.c_str(), 0600) != 0 || (_stdin = ::open(input.c_str(), O_RDWR | O_CLOEXEC)) < 0)
            throw std::runtime_error("ChildProcess: cannot make the stdin pipe " + input);
    }
    // Without a path or a pipe the child reads from the null device, so it cannot take input from
    // the terminal of the test run.
    command.in = input.empty() ? Tivor::Process::Redirect::null() : Tivor::Process::Redirect::file(input);
    command.out = Tivor::Process::Redirect::file(*_outputs / "stdout");
    command.err = Tivor::Process::Redirect::file(*_outputs / "stderr");
    // A SpawnError is a std::runtime_error that names the program and the reason.
    _child = std::make_unique<Tivor::Process::Child>(Tivor::Process::spawn(command));
}

ChildProcess::~ChildProcess()
{
    // Lets a child that still reads the pipe see end of file.
    closeStdin();
}

// One write may take only part of the text, so the loop goes on from what was accepted. Our
// descriptor is open for reading too, so a child that has already exited does not raise SIGPIPE
// here.
void ChildProcess::writeStdin(const std::string& text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = _stdin < 0 ? -1 : ::write(_stdin, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error("ChildProcess: cannot write to the child's stdin");
        written += static_cast<std::size_t>(n);
    }
}

void ChildProcess::closeStdin()
{
    if (_stdin >= 0)
        ::close(_stdin);
    // Marks the pipe as closed, so a second call, such as the one from the destructor, does not
    // close a descriptor number that may have been reused.
    _stdin = -1;
}

pid_t ChildProcess::pid() const
{
    return _child->pid();
}

void ChildProcess::sendSignal(int signal)
{
    _child->signal(signal);
}

// Returns what the child has written so far, which may end in the middle of a line; before the
// file exists it is empty.
std::string ChildProcess::out() const
{
    return readIfPresent(*_outputs / "stdout");
}

std::string ChildProcess::err() const
{
    return readIfPresent(*_outputs / "stderr");
}

ChildResult ChildProcess::wait(std::chrono::milliseconds timeout)
{
    const Tivor::Process::Result ended = _child->wait(Tivor::Process::Clock::now() + timeout);
    ChildResult result;
    result.exited = ended.exited;
    result.exitCode = ended.status;
    result.signal = ended.signal;
    result.timedOut = ended.timedOut;
    // Read after the wait has returned, so that output written up to then is included, also when
    // the wait timed out.
    result.out = out();
    result.err = err();
    return result;
}

ChildResult runChild(const std::vector<std::string>& argv, const ChildOptions& options,
                     std::chrono::milliseconds timeout)
{
    ChildProcess child(argv, options);
    return child.wait(timeout);
}

namespace {

// Puts the secrets option before the subcommand and its arguments. A failed run becomes an
// exception with the tool's error output, so callers need not check the result.
ChildResult runConfTool(const std::string& dataFolder, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {programPath("hx_conftool"), "--secrets", dataFolder + "/etc/hx_secrets.json"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildResult result = runChild(argv);
    if (!result.exited || result.exitCode != 0)
        throw std::runtime_error("hx_conftool failed: " + result.err);
    return result;
}

} // namespace

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The bytes must be unsigned: 0xe9 gives 14 and 9, so "e9", while a negative char would index
    // outside the digits.
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 0xf];
    }
    return hex;
}

std::string fromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        throw std::invalid_argument("odd number of hex digits");
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Takes the first six fields, separated by white space, of the signature list and returns the
// sixth one decoded. It therefore depends on the first entry standing at the very top of the list.
std::string kitTestString()
{
    std::istringstream list(readFile(sourceDir() + "/engine/plugins/signatures/default.sigs"));
    std::string id, cls, type, action, offset, hex;
    list >> id >> cls >> type >> action >> offset >> hex;
    return fromHex(hex);
}

void writeConfiguration(const std::string& dataFolder, const std::string& json, const std::string& path)
{
    // The plain text lies in a scratch folder that goes away on return, also when the tool fails
    // and runConfTool throws.
    TempDir scratch;
    const std::string plain = scratch / "configuration.json";
    writeFile(plain, json);
    runConfTool(dataFolder, {"encrypt", plain, path});
}

std::string readConfiguration(const std::string& dataFolder, const std::string& path)
{
    return runConfTool(dataFolder, {"decrypt", path}).out;
}

} // namespace hx::test

namespace hx::test {

void makeCatalogDatabase(const std::string& dataFolder)
{
    const std::string database = dataFolder + "/etc/xml_catalog.db";
    const std::string catalogs = sourceDir() + "/install/catalogs/";
    // The order matters: the database is created before entries are added, and the first step that
    // fails ends the sequence with an exception.
    const std::vector<std::vector<std::string>> steps = {
        {"create"},
        {"add", "1", catalogs + "decision_tree.xml"},
        {"add", "2", catalogs + "behaviour_rules.xml"},
        {"add", "3", catalogs + "product_definition.xml"},
    };
    ChildOptions options;
    options.env = {{"APP_DATAPATH", dataFolder}};
    for (const auto& step : steps) {
        std::vector<std::string> argv = {programPath("hx_xmlcatalog"), "--db", database};
        argv.insert(argv.end(), step.begin(), step.end());
        const ChildResult result = runChild(argv, options, std::chrono::seconds(30));
        if (!result.exited || result.exitCode != 0)
            throw std::runtime_error("hx_xmlcatalog failed: " + result.err);
    }
}

// Feeds the script through standard input. runChild returns only after its wait, so the scratch
// file is there while the program reads it. The exit status is left for the caller to check.
ChildResult runSqlcipher(const std::string& database, const std::string& script)
{
    TempDir scratch;
    const std::string input = scratch / "script.sql";
    writeFile(input, script);
    ChildOptions options;
    options.stdinPath = input;
    return runChild({"/usr/bin/sqlcipher", database}, options);
}

} // namespace hx::test
