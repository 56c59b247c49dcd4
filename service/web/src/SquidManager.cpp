/*
 * Supervises a Squid process and edits the lines of its configuration file that the product owns.
 * A watchdog thread sleeps on a semaphore, collects the proxy when it ends and launches it again,
 * while one mutex guards launching, stopping, the proxy commands and the in-memory lines. An edit
 * changes those lines under that mutex, releases it, then writes the whole file and may ask the
 * proxy to reread it. A second mutex and a helper thread merge rereads that come close together.
 * Configuration and connection events take the same write and reread path.
 */
#include "Tivor/URLInterceptManagers/SquidManager.h"

#include "SquidConfigLines.h"

#include "Tivor/AutoDiag/ModuleStatus.h"
#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Base/AtomicFile.h"
#include "Tivor/Base/LogText.h"
#include "Tivor/ChildsWatcher/ChildsWatcher.h"
#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Process/Child.h"
#include "Tivor/Process/Daemon.h"
#include "Tivor/Process/ProcessRunner.h"

#include <Poco/Delegate.h>
#include <Poco/File.h>

#include <log4cplus/config.hxx>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace Tivor::URLInterceptManagers {

namespace Lines = SquidConfigLines;

namespace {

// These retries come on top of the attempt that failed first, made by start() or after the proxy
// ended, so giving up means four failed launches in a row.
constexpr int RetriesBeforeGivingUp = 3;
// A proxy command that hangs must not hold the manager's mutex for ever.
constexpr auto CommandLimit = std::chrono::seconds(60);
// How often a stop checks whether the proxy has gone, so it can return well before the grace is
// over.
constexpr auto ExitPoll = std::chrono::milliseconds(20);

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("squid");
    return instance;
}

// Used for log text. Arguments are not quoted, so one that holds a blank looks like two.
std::string joined(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& argument : argv) {
        if (!line.empty())
            line += ' ';
        line += argument;
    }
    return line;
}

// A file that cannot be opened gives the same empty list as an empty file. Later lookups then find
// no line to edit, and the callers report that.
std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream text;
    text << file.rdbuf();
    return Lines::split(text.str());
}

} // namespace

// The application path is joined to the program's relative path without a separator, so it has to
// end in one. The environment set here goes both to the short commands and to the proxy itself.
SquidManager::Settings SquidManager::Settings::installed()
{
    const std::string app = AppDataPath::GetGeneralAppPath().toString();
    const std::string data = AppDataPath::GetAppDataPath().toString();
    Settings settings;
    settings.program = app + "squid/sbin/squid";
    settings.configuration = squidConfigPath();
    settings.pidFile = squidPidPath();
    settings.environment = {"APP_PATH=" + app, "APP_DATAPATH=" + data, "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    return settings;
}

SquidManager::SquidManager(Configuration::ConfigurationManager& configuration, AutoDiagnostics& diagnostics,
                           AbstractChildsWatcher& watcher, Process::ProcessRunner& runner, Settings settings)
    : _configuration(configuration)
    , _diagnostics(diagnostics)
    , _watcher(watcher)
    , _runner(runner)
    , _settings(std::move(settings))
{
    _diagnostics.connectionStatusChanged += Poco::delegate(this, &SquidManager::onConnectionStatusChanged);
    _configuration.configChanged += Poco::delegate(this, &SquidManager::onConfigChanged);
    // An exception while reading the lines or the list is logged and goes no further, so the
    // manager is still constructed and can be started.
    try {
        {
            const std::lock_guard lock(_mutex);
            _lines = readLines(_settings.configuration);
        }
        // Writes the configured white list into the file without asking for a reread: this manager
        // has not launched a proxy yet, and one launched later reads the file as it starts.
        setProductWhiteList(false);
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(logger(), "Caught exception, what:" << e.what());
    }
}

SquidManager::~SquidManager()
{
    // Comes first, so the helper thread is joined while the members it uses still exist. From here
    // on a late edit is still written, but it can start no new helper thread.
    stopDeferredRereads();
    stop();
    _configuration.configChanged -= Poco::delegate(this, &SquidManager::onConfigChanged);
    _diagnostics.connectionStatusChanged -= Poco::delegate(this, &SquidManager::onConnectionStatusChanged);
}

// ---- the proxy process ----

void SquidManager::start()
{
    // The exchange makes a second start() on a running manager do nothing, so there is one
    // watchdog and one launch.
    if (_running.exchange(true))
        return;
    // A watchdog that gave up has ended on its own; it only waits to be joined.
    if (_watchdog.joinable())
        _watchdog.join();
    // The watchdog may run before the proxy exists, because it blocks on the semaphore until a
    // launch has succeeded or failed.
    _watchdog = std::thread(&SquidManager::watchDogWorker, this);
    // A successful launch signals the watchdog itself. A failed one is signalled here: the
    // watchdog wakes, finds no pid and goes straight to its retries.
    if (startSquidDaemon() < 0)
        signalWatchdog();
}

bool SquidManager::stop()
{
    // The flag falls before the proxy is asked to end. Otherwise the watchdog would take the exit
    // for a crash and launch a new proxy.
    if (_running.exchange(false)) {
        stopSquidDaemon();
        // Wakes a watchdog that is blocked on the semaphore with no proxy to watch; without it the
        // join below could wait for ever.
        signalWatchdog();
    }
    if (_watchdog.joinable()) {
        _running = false;
        _watchdog.join();
    }
    // Takes back a signal the ended watchdog did not use, so the next one does not wake early and
    // retry while start() is still launching.
    _semaphore.tryWait(0);
    return true;
}

void SquidManager::restart()
{
    LOG4CPLUS_INFO(logger(), "Restarting Squid daemon");
    // stop() joins the old watchdog before start() creates a new one, so the two do not overlap.
    stop();
    start();
}

bool SquidManager::isRunning() const
{
    return Process::isRunning(_pid);
}

// Asks about the process at the time of the call instead of repeating the last posted event. The
// return value says the status was filled in, not that the proxy works.
bool SquidManager::getStatus(ModuleStatus& status)
{
    status.status = isRunning();
    if (status.status) {
        status.message.clear();
        status.error = MODULE_STATUS_WORKING;
    } else {
        status.message = "Failed to start Squid";
        status.error = MODULE_STATUS_FAILURE;
    }
    return true;
}

int SquidManager::waitForPID(int pid, int options)
{
    const Process::ChildWait wait = Process::waitForChild(pid, options);
    LOG4CPLUS_DEBUG(logger(), Process::describeWait(pid, options, wait));
    return wait.result;
}

// Returns the new pid, or a negative code that tells which step failed; callers test for less than
// zero. The mutex is held throughout, the startup grace included, so edits and a stop wait until
// the launch is decided.
int SquidManager::startSquidDaemon()
{
    LOG4CPLUS_INFO(logger(), "Starting SquidDaemon at (" << _settings.program << "), config:("
                                                          << _settings.configuration << ")");
    const std::lock_guard lock(_mutex);
    if (!invoke({"/usr/bin/id", "-u", ProxyUser})) {
        LOG4CPLUS_ERROR(logger(), "Unable to find (" << ProxyUser << ") user for squid");
        return NoProxyUser;
    }
    // The file is parsed before each launch, so a broken one is reported as such and not as a
    // proxy that crashed.
    if (!configurationValid(_settings.configuration)) {
        LOG4CPLUS_ERROR(logger(), "Squid config file is invalid or corrupted");
        return InvalidConfiguration;
    }

    LOG4CPLUS_INFO(logger(), "Starting squid at (" << _settings.program << ")");
    // With -N the proxy stays in the foreground as this process's own child, so the pid from the
    // spawn is the one to wait for and to kill.
    int child = -1;
    try {
        // This argument order is what the boot clean-up recognises as the product's proxy.
        child = Process::spawn(Process::daemonCommand({_settings.program, "-f", _settings.configuration, "-N"},
                                                      _settings.environment))
                    .release();
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(logger(), "Failed to launch process");
        LOG4CPLUS_DEBUG(logger(), e.what());
        return LaunchFailed;
    }

    // Any end within the grace is a failed start, a clean exit too: its pid is no longer ours
    // to watch or to kill, and nothing serves the ports.
    std::this_thread::sleep_for(_settings.startupGrace);
    // WNOHANG makes this a look, not a wait. If the child has ended, this call also collects it,
    // which is why neither pid member is set on the failure path.
    const Process::ChildWait early = Process::waitForChild(child, WNOHANG);
    LOG4CPLUS_DEBUG(logger(), Process::describeWait(child, WNOHANG, early));
    if (!early.running) {
        LOG4CPLUS_ERROR(logger(), "Squid crashed during startup");
        removePidFile();
        return LaunchFailed;
    }
    // Two records of one process: _unreaped says its exit is still to be collected, _pid is what
    // the status and the stop go by. Both are set before the watchdog is signalled, since it reads
    // _pid as soon as it wakes.
    _unreaped = child;
    _pid = child;
    updateTrustedPids();
    signalWatchdog();
    LOG4CPLUS_INFO(logger(), "Squid started with PID " << child);
    postStatus(true, "");
    return child;
}

// Asks the proxy to shut down, waits for the grace and then kills it. The result is 1 after a stop
// and LaunchFailed when no proxy was running; stop() ignores it.
int SquidManager::stopSquidDaemon()
{
    const std::lock_guard lock(_mutex);
    LOG4CPLUS_DEBUG(logger(), "Stopping SquidManager");
    const int pid = _pid;
    if (!Process::isRunning(pid)) {
        _pid = -1;
        return LaunchFailed;
    }
    const std::vector<std::string> shutdown = proxyCommand(_settings.configuration, "shutdown");
    // A failed shutdown command does not end the stop: the wait and the kill below still follow.
    if (!invoke(shutdown))
        LOG4CPLUS_ERROR(logger(), "SquidManager failed to shutdown with cmd: " << joined(shutdown));

    // The watchdog reaps the proxy as soon as it ends; until the grace is out that is all
    // that is waited for.
    const auto deadline = std::chrono::steady_clock::now() + _settings.stopGrace;
    // Comparing _unreaped with the pid ends the wait once the watchdog has collected the proxy.
    // After that the system may give the number to another process, so it must not be waited for
    // or killed.
    while (_unreaped == pid && Process::isRunningChild(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(ExitPoll);
    if (_unreaped == pid && Process::isRunningChild(pid)) {
        LOG4CPLUS_INFO(logger(), "Killing Squid by pid: " << pid);
        std::string error;
        if (!Process::killRunningChild(pid, error))
            LOG4CPLUS_ERROR(logger(), "Process::kill failed what(): " << error);
    }
    updateTrustedPids();
    LOG4CPLUS_TRACE(logger(), "Squid pid removed from trusted pid list");
    _pid = -1;
    LOG4CPLUS_INFO(logger(), "Squid stopped");
    return 1;
}

// Each pass handles one signal. With a pid it blocks until that proxy ends and is relaunched once;
// without a pid, or if that relaunch fails, it makes up to three attempts. A successful launch
// leaves a new signal behind, which the next pass uses to watch the new pid.
void SquidManager::watchDogWorker()
{
    while (_running) {
        _semaphore.wait();
        const int pid = _pid;
        const int outcome = pid != -1 ? monitorProcess(pid) : -1;
        // Zero or more means the proxy was relaunched or the manager is stopping. In both cases
        // the loop condition decides what comes next.
        if (outcome >= 0 || !_running)
            continue;
        int attempts = 0;
        bool launched = false;
        // _running is checked before each attempt, so a stop() during the retries ends them
        // without the report of giving up.
        while (!launched && attempts < RetriesBeforeGivingUp && _running) {
            ++attempts;
            launched = startSquidDaemon() >= 0;
        }
        if (!launched && attempts == RetriesBeforeGivingUp) {
            // Clearing the flag lets this thread end and lets a later start() begin afresh; that
            // start() joins this thread first.
            _running = false;
            LOG4CPLUS_ERROR(logger(), "Stop trying to launch SquidDaemon (3 unsuccessful attempts)");
            postStatus(false, "Failed to start SquidDaemon 3 times");
        }
    }
    // A proxy launched while stop was already on its way was never watched: collect it.
    if (const int left = _unreaped; left > 0)
        monitorProcess(left);
    // Releases the data log4cplus keeps for this thread. It comes last because logging after it
    // would create that data again.
    log4cplus::threadCleanup();
}

// Blocks until the proxy ends, clears the records of it and tries one relaunch. Returns 0 when
// stopping, otherwise the result of the launch.
int SquidManager::monitorProcess(int pid)
{
    LOG4CPLUS_DEBUG(logger(), "Start waiting for SquidDaemon exit");
    const int code = waitForPID(pid, 0);
    int expected = pid;
    // Done before the mutex is taken: stopSquidDaemon() holds that mutex while it polls _unreaped,
    // and would otherwise not see the change. The exchange leaves the field alone if it already
    // holds another pid.
    _unreaped.compare_exchange_strong(expected, -1);
    {
        // The lock ends with this block because startSquidDaemon(), called further down, takes the
        // same mutex.
        const std::lock_guard lock(_mutex);
        _pid = -1;
        removePidFile();
    }
    LOG4CPLUS_DEBUG(logger(), "SquidDaemon exited with code = " << code);
    postStatus(false, "SquidDaemon exited with code " + std::to_string(code));
    if (!_running)
        return 0;
    LOG4CPLUS_DEBUG(logger(), "Trying to restart SquidDaemon");
    return startSquidDaemon();
}

void SquidManager::updateTrustedPids()
{
    // The helpers are the proxy's children but ask for verdicts themselves: they stay untrusted.
    _watcher.update({static_cast<int>(::getpid())}, "acl_helper");
}

void SquidManager::postStatus(bool working, const std::string& message)
{
    _diagnostics.postStatusEvent(ModuleName,
                                 ModuleStatus{working, message, working ? MODULE_STATUS_WORKING : MODULE_STATUS_FAILURE});
}

void SquidManager::signalWatchdog()
{
    try {
        _semaphore.set();
    } catch (...) {
        // Already signalled: the watchdog wakes once either way.
    }
}

void SquidManager::removePidFile()
{
    try {
        Poco::File(_settings.pidFile).remove();
    } catch (...) {
        // None written, or gone already.
    }
}

// ---- the configuration file ----

bool SquidManager::invoke(const std::vector<std::string>& argv)
{
    Process::Command command;
    command.argv = argv;
    command.environment = _settings.environment;
    command.in = Process::Redirect::null();
    command.out = Process::Redirect::null();
    command.err = Process::Redirect::null();
    const Process::Result result = _runner.run(command, Process::Clock::now() + CommandLimit);
    // The logged value tells the two kinds of end apart: exit status 1 shows as 1, an end by
    // signal 9 as -9.
    LOG4CPLUS_TRACE(logger(), "invoke: " << joined(argv) << " rv:" << (result.exited ? result.status : -result.signal));
    return result.succeeded();
}

std::vector<std::string> SquidManager::proxyCommand(const std::string& path, const char* action) const
{
    return {_settings.program, "-f", path, "-k", action};
}

bool SquidManager::configurationValid(const std::string& path)
{
    return invoke(proxyCommand(path, "parse"));
}

// Replaces what follows the marker on the white-list line. The list {a.example, b.example} becomes
// " .a.example .b.example"; in Squid the leading dot makes an entry cover the subdomains too. An
// empty list leaves the bare marker.
bool SquidManager::setProductWhiteList(bool apply)
{
    using Configuration::IConfigurationManager;
    const std::vector<std::string> domains = _configuration.getStringList(
        IConfigurationManager::PROFILE_DEFAULT, Configuration::engine_url_product_white_list, false);
    std::string value;
    for (const std::string& domain : domains) {
        // An entry with a blank or a line break would become directives of its own.
        if (!Lines::isHostName(domain)) {
            LOG4CPLUS_ERROR(logger(), "Refusing white-list domain: " << logSafe(domain));
            // One bad entry refuses the whole list. Nothing has been locked or changed by then, so
            // the line in force stays.
            return false;
        }
        value += " ." + domain;
    }
    std::string old;
    {
        const std::lock_guard lock(_mutex);
        const auto found = Lines::findWhiteList(_lines);
        if (!found) {
            LOG4CPLUS_DEBUG(logger(), "failed to use acl whitelist config value.");
            LOG4CPLUS_ERROR(logger(),
                            "Failed to set whitelist:" << value << " for target:" << Lines::WhiteListMarker);
            return false;
        }
        std::string& line = _lines[*found];
        const size_t marker = std::string(Lines::WhiteListMarker).size();
        // The old value keeps its leading blank, as the new one does, so the two can be compared
        // directly. A line no longer than the marker counts as an empty value.
        old = line.size() > marker ? line.substr(marker) : "";
        // An unchanged list ends here, without a write and without a reread that would restart the
        // helpers for nothing.
        if (old == value) {
            LOG4CPLUS_DEBUG(logger(), "white list not changed");
            return true;
        }
        line = Lines::WhiteListMarker + value;
    }
    LOG4CPLUS_INFO(logger(),
                   "Configuring squid " << Lines::WhiteListMarker << ": old:" << old << " new:" << value);
    reconfigure(apply);
    return true;
}

// Reads the port from the in-memory lines, not from the running proxy. Throws with the given text
// when no line matches or the matching line holds no port.
uint16_t SquidManager::interceptPort(const std::string& keyword, const char* error)
{
    const std::lock_guard lock(_mutex);
    const auto found = Lines::findInterceptPort(_lines, keyword);
    const auto token = found ? Lines::portToken(_lines[*found]) : std::nullopt;
    if (!token)
        throw std::runtime_error(error);
    return static_cast<uint16_t>(std::stoul(*token));
}

uint16_t SquidManager::getHttpPort()
{
    return interceptPort("http_port", "Failed to retrieve http port");
}

uint16_t SquidManager::getHttpsPort()
{
    return interceptPort("https_port", "Failed to retrieve https port");
}

bool SquidManager::setPort(const std::string& keyword, uint16_t port)
{
    std::string old;
    {
        const std::lock_guard lock(_mutex);
        const auto found = Lines::findInterceptPort(_lines, keyword);
        const auto token = found ? Lines::portToken(_lines[*found]) : std::nullopt;
        if (!token) {
            LOG4CPLUS_ERROR(logger(), "Failed to set new port:" << port << " for target:" << keyword);
            return false;
        }
        old = *token;
        const std::string replacement = std::to_string(port);
        std::string& line = _lines[*found];
        // The search goes on behind the text just inserted. Changing 80 to 8080 in "http_port 80
        // transparent" replaces at position 10 and continues at 14; searching from 10 again would
        // find the new 80 and not end.
        for (size_t at = line.find(old); at != std::string::npos; at = line.find(old, at + replacement.size()))
            line.replace(at, old.size(), replacement);
    }
    LOG4CPLUS_INFO(logger(), "Configuring squid " << keyword << ": port_old:" << old << " port_new:" << port);
    reconfigure(true);
    return true;
}

bool SquidManager::setHttpPort(uint16_t port)
{
    return setPort("http_port", port);
}

bool SquidManager::setHttpsPort(uint16_t port)
{
    return setPort("https_port", port);
}

// An empty address means removal. With a line present the address replaces it or erases it; with
// none it is appended, or there is nothing to do. The file is written in all four cases.
bool SquidManager::setOutgoingAddress(const std::string& address, bool apply)
{
    if (!address.empty() && !Lines::isAddressLiteral(address)) {
        LOG4CPLUS_ERROR(logger(), "Refusing outgoing address: not an IP address");
        return false;
    }
    {
        const std::lock_guard lock(_mutex);
        const std::string line = std::string(Lines::OutgoingAddressKeyword) + " " + address;
        const auto found = Lines::findBeginning(_lines, Lines::OutgoingAddressKeyword);
        if (found && !address.empty()) {
            LOG4CPLUS_TRACE(logger(), "Updating tcp_outgoing_address");
            _lines[*found] = line;
        } else if (found) {
            LOG4CPLUS_TRACE(logger(), "Removing tcp_outgoing_address from squid.conf");
            _lines.erase(_lines.begin() + static_cast<std::ptrdiff_t>(*found));
        } else if (!address.empty()) {
            LOG4CPLUS_TRACE(logger(), "Added new rule to squid conf. Rule: " << line);
            _lines.push_back(line);
        } else {
            LOG4CPLUS_TRACE(logger(), "Tried disabling tcp_outgoing_address, but it's already disabled");
        }
    }
    LOG4CPLUS_INFO(logger(), "Configuring squid cmd:tcp_outgoing_address ip:" << address);
    reconfigure(apply);
    // True means the edit was accepted. A failed write or reread shows in the log, not here.
    return true;
}

bool SquidManager::setDebugOptions(const std::string& value)
{
    if (!value.empty() && !Lines::isDebugOptionsValue(value)) {
        LOG4CPLUS_ERROR(logger(), "Refusing debug options: outside the options' characters");
        return false;
    }
    {
        const std::lock_guard lock(_mutex);
        // Drops each line that contains the keyword anywhere, commented ones included, so at most
        // one such line remains after the new one is added.
        std::erase_if(_lines, [](const std::string& line) {
            return line.find(Lines::DebugOptionsKeyword) != std::string::npos;
        });
        if (!value.empty())
            _lines.push_back(std::string(Lines::DebugOptionsKeyword) + " " + value);
    }
    reconfigure(true);
    return true;
}

// Writes the lines and, when apply is set, asks for a reread. Returns -1 if the write fails, and
// then the proxy is not asked; 1 if no reread was wanted; otherwise the result of the reread
// request.
int SquidManager::reconfigure(bool apply)
{
    try {
        const std::lock_guard lock(_mutex);
        // A crash or a full disk midway leaves the old file whole, never a truncated one that
        // the proxy would refuse at its next start.
        writeFileAtomically(_settings.configuration, Lines::join(_lines), 0644);
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR(logger(), "Caught exception, waht:" << e.what());
        return -1;
    }
    if (!apply)
        return 1;
    return reconfigure(_settings.configuration);
}

// Edits come in bursts (the VPN and the firewall each change a line, one right after the
// other), and every reread restarts the proxy's helpers while requests wait on them. So the
// proxy rereads a file at most once per pause: a reread of the same file asked for while one
// is under way or within the pause after it returns at once, and one more reread after the
// pause takes every edit written meanwhile.
int SquidManager::reconfigure(const std::string& path)
{
    {
        std::unique_lock lock(_rereadMutex);
        const bool recent = _rereading || std::chrono::steady_clock::now() < _quietUntil;
        if (recent && path == _rereadPath) {
            // This request's edit is already in the file, so a flag is enough: the later reread
            // takes the file as it is then, however many requests set the flag.
            _rereadAgain = true;
            LOG4CPLUS_INFO(logger(), "Squid reconfiguration joins the next one");
            if (!_rereaderRunning && !_stopRereads) {
                // An ended rereader has left its loop and only needs joining.
                if (_rereader.joinable())
                    _rereader.join();
                _rereaderRunning = true;
                _rereader = std::thread([this] { deferredRereads(); });
            }
            _rereadWake.notify_all();
            // Success here means the request was taken over by the helper thread. A failure of
            // that later reread appears in the log alone.
            return 1;
        }
        _rereading = true;
        _rereadPath = path;
    }
    // Runs without _rereadMutex, so that requests arriving during the commands can get in, see
    // _rereading and join.
    const int result = rereadOnce(path);
    const std::lock_guard lock(_rereadMutex);
    _rereading = false;
    // The quiet time counts from the end of the reread and applies after a failed one too.
    _quietUntil = std::chrono::steady_clock::now() + _settings.reconfigurePause;
    _rereadWake.notify_all();
    return result;
}

// Body of the helper thread. It runs while a reread is owed, waiting first for one under way and
// then for the quiet time; each wake-up checks all conditions again, because new requests and a
// stop notify too.
void SquidManager::deferredRereads()
{
    std::unique_lock lock(_rereadMutex);
    while (!_stopRereads && _rereadAgain) {
        if (_rereading) {
            _rereadWake.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < _quietUntil) {
            _rereadWake.wait_until(lock, _quietUntil);
            continue;
        }
        // Cleared before the commands run, so an edit that comes during them sets it again and
        // gets another turn of the loop.
        _rereadAgain = false;
        _rereading = true;
        // Copied because another request may change _rereadPath once the lock is released.
        const std::string path = _rereadPath;
        lock.unlock();
        rereadOnce(path);
        lock.lock();
        _rereading = false;
        _quietUntil = std::chrono::steady_clock::now() + _settings.reconfigurePause;
        _rereadWake.notify_all();
    }
    // Set under the lock as the thread's last act. Whoever sees it false while holding the lock
    // can join the thread without the two waiting for each other.
    _rereaderRunning = false;
}

// A reread still owed is dropped, while one under way is waited for with its commands and its
// pause. Dropped edits are already in the file.
void SquidManager::stopDeferredRereads()
{
    {
        const std::lock_guard lock(_rereadMutex);
        _stopRereads = true;
        _rereadWake.notify_all();
    }
    if (_rereader.joinable())
        _rereader.join();
}

int SquidManager::rereadOnce(const std::string& path)
{
    {
        const std::lock_guard lock(_mutex);
        // The file is parsed first, so a running proxy is not told to take one that the parser
        // refuses.
        if (!configurationValid(path)) {
            LOG4CPLUS_ERROR(logger(), "Squid reconfiguration failed, config file is invalid");
            return InvalidConfiguration;
        }
        if (!invoke(proxyCommand(path, "reconfigure"))) {
            LOG4CPLUS_ERROR(logger(), "Squid failed to reconfigurate");
            return LaunchFailed;
        }
    }
    // Outside the lock, so that an edit arriving meanwhile is written and joins the next reread.
    std::this_thread::sleep_for(_settings.reconfigurePause);
    LOG4CPLUS_INFO(logger(), "Squid reconfigured");
    // A reread gives the proxy new helper processes, so the pids known from before no longer fit.
    updateTrustedPids();
    LOG4CPLUS_TRACE(logger(), "Updating acl_helpers pids after reconfiguring");
    return 1;
}

void SquidManager::onConfigChanged(const void*, const std::string& key)
{
    if (key != Configuration::engine_url_product_white_list)
        return;
    LOG4CPLUS_INFO(logger(), "Squid configuration changed. Key " << key);
    setProductWhiteList(true);
}

// The kind of change does not matter, only that there was one. Without a running proxy nothing
// needs doing, since its next start reads the file anyway.
void SquidManager::onConnectionStatusChanged(const void*, AutoDiagnostics::CONNECTION_STATUS&)
{
    if (isRunning())
        reconfigure(true);
}

} // namespace Tivor::URLInterceptManagers
