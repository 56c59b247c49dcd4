// QivapiDaemon: hosts the scan engine. Reads its configuration, makes sure it
// runs once, listens on its socket and hands every accepted connection of an
// allowed user to the server library on a thread of its own. Started again with
// "--stop" it stops the running daemon.
#include "DaemonConfig.h"
#include "PeerCheck.h"
#include "QivapiServer.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef HX_QIVAPI_RUN_DIR
#error "HX_QIVAPI_RUN_DIR names the engine run folder"
#endif

namespace Tivor::QivapiDaemon {

namespace {

constexpr const char* kRunDir = HX_QIVAPI_RUN_DIR;
constexpr const char* kPidFolderName = ".pid";
constexpr const char* kPidFileName = ".qivapi-daemon.pid";
// Nothing here binds this path; it is only unlinked on the way out.
constexpr const char* kOldSocketPath = "/tmp/tivor_socket_qivapi";
// In bytes, for every thread that startThread creates.
constexpr std::size_t kThreadStack = 4196352;
constexpr int kBacklog = 20;

// Filled by run before any thread exists and only read afterwards, which is why the threads use it
// without a lock.
DAEMON_CONFIG g_config;
// The run condition of acceptLoop. Signal handlers and other threads clear it, and nothing sets it
// again.
std::atomic<bool> g_continueDaemon{true};
// Zero until a handler has stored a signal number.
std::atomic<int> g_lastSignal{0};
// This and g_pidFile are set in run before start or stop, because the PID functions and
// removeFilesAtExit read them.
std::string g_pidFolder;
std::string g_pidFile;
std::string g_socketPath;  // the Unix socket we bound; empty for TCP

// The daemon's own threads. A thread that ends while serving removes itself;
// once shutdown starts, ending threads stay for the join pass.
std::mutex g_setLock;
// Holds the main thread too once acceptLoop runs, so every pass over the set has to skip the
// calling thread, or it would signal or join itself.
std::set<pthread_t> g_threads;
// Guarded by g_setLock. Once it is true, serverThreadEnds neither detaches nor erases, so the
// remaining handles stay valid for pthread_join.
bool g_shuttingDown = false;

// Shutdown watchdog.
std::mutex g_terminatorLock;
std::condition_variable g_terminatorWake;
// Guarded by g_terminatorLock; Cleanup clears it when all joins are done.
bool g_terminatorArmed = true;

unsigned threadTag(pthread_t t)
{
    // Keeps the low 32 bits for the short log form: 0x7f12a4b6c700 appears as 0xa4b6c700. To match
    // it with a line that prints the whole id, compare the last eight digits.
    return static_cast<unsigned>(static_cast<unsigned long>(t));
}

// Declared ahead of its definition because abortHandler calls it.
void removeFilesAtExit();

// ---- Signals ------------------------------------------------------------------

// Only flags here: logging is not safe inside a signal handler. The main thread
// logs the signal once its accept returns.
void signalHandler(int sig)
{
    // The number is stored before the flag falls, so a loop that sees the flag cleared by this
    // handler also finds the signal to log.
    g_lastSignal = sig;
    g_continueDaemon = false;
}

// A SIGABRT sent by another process ("--stop" follows its SIGTERM with one)
// asks for the orderly stop, as SIGTERM does. One the daemon raised itself
// (std::terminate, a failed assertion, the shutdown watchdog) must reach the
// default action, so that its report and core reach the operator: the files a
// restart would trip over go first (unlink is safe here), then the default
// action is restored and the signal raised again.
void abortHandler(int sig, siginfo_t* info, void*)
{
    // si_pid is the sender's process id, which tells a request from outside from an abort of our
    // own.
    if (info == nullptr || info->si_pid != ::getpid()) {
        signalHandler(sig);
        return;
    }
    g_continueDaemon = false;
    removeFilesAtExit();
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGABRT, &dfl, nullptr);
    // SIGABRT is blocked while its own handler runs, so without unblocking it the raise would only
    // leave the signal pending.
    sigset_t abrt;
    ::sigemptyset(&abrt);
    ::sigaddset(&abrt, SIGABRT);
    ::pthread_sigmask(SIG_UNBLOCK, &abrt, nullptr);
    ::raise(SIGABRT);
}

void sigchldHandler(int)
{
    // waitpid may change errno, and the interrupted code may be just about to read it.
    const int saved = errno;
    // Several children that end close together can arrive as one SIGCHLD, so the loop collects
    // until none is left. WNOHANG keeps it from waiting for children that still run.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved;
}

bool setSignalsHandler()
{
    struct sigaction sa{};
    sa.sa_handler = signalHandler;
    ::sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the blocked accept must return EINTR
    if (::sigaction(SIGTERM, &sa, nullptr) != 0) {
        LOGGER_log("qivapi-daemon: SetSignalsHandler SIGTERM error");
        return false;
    }
    struct sigaction chld{};
    chld.sa_handler = sigchldHandler;
    ::sigemptyset(&chld.sa_mask);
    // Unlike SIGTERM, the end of a child must not break the accept, hence SA_RESTART. SA_NOCLDSTOP
    // leaves out children that are merely stopped.
    chld.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    if (::sigaction(SIGCHLD, &chld, nullptr) != 0) {
        LOGGER_log("qivapi-daemon: SetSignalsHandler SIGCHLD error");
        return false;
    }
    struct sigaction abrt{};
    // The three-argument form needs SA_SIGINFO below; it supplies the sender that abortHandler
    // tests.
    abrt.sa_sigaction = abortHandler;
    ::sigemptyset(&abrt.sa_mask);
    abrt.sa_flags = SA_SIGINFO;  // no SA_RESTART, as for SIGTERM
    if (::sigaction(SIGABRT, &abrt, nullptr) != 0) {
        LOGGER_log("qivapi-daemon: SetSignalsHandler SIGABRT error");
        return false;
    }
    // Linux has no SO_NOSIGPIPE: a peer that went away must not kill the daemon.
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

// Starts a thread with SIGTERM and SIGABRT blocked, so that those signals reach
// the main thread's accept.
bool startThread(pthread_t& thread, void* (*body)(void*), void* arg, bool detached)
{
    // A new thread inherits the signal mask of its creator. Blocking here, before pthread_create,
    // leaves no moment in which the thread could take one of the signals; the caller's own mask is
    // put back afterwards.
    sigset_t block;
    sigset_t old;
    ::sigemptyset(&block);
    ::sigaddset(&block, SIGTERM);
    ::sigaddset(&block, SIGABRT);
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, kThreadStack);
    if (detached)
        ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    const int rc = ::pthread_create(&thread, &attr, body, arg);
    ::pthread_attr_destroy(&attr);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // On failure the body has not run, so arg still belongs to the caller, who must free it.
    return rc == 0;
}

// ---- Lock and PID file ----------------------------------------------------------

// The exclusive lock on working_dir/lock_file; waits until it is free.
int takeLock()
{
    const std::string path = g_config.working_dir + "/" + "./lock_file";
    // Without O_CREAT the lock file has to exist already, or neither start nor stop gets any
    // further. A symbolic link in its place is refused.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        LOGGER_log("qivapi-daemon ERROR: Could not get the syncro");
        return -1;
    }
    // A signal can interrupt the wait, which is then taken up again after 100 microseconds; any
    // other error gives up.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            LOGGER_log("qivapi-daemon ERROR: Could not get the syncro");
            return -1;
        }
        ::usleep(100);
    }
    return fd;
}

// Accepts the -1 of a failed takeLock. The explicit unlock frees the lock even if a forked process
// still holds a copy of the descriptor.
void releaseLock(int fd)
{
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

// The id in the PID file; 0 when the file is missing or holds no number.
pid_t readPid(bool log)
{
    FILE* f = std::fopen(g_pidFile.c_str(), "re");
    if (f == nullptr) {
        if (log)
            LOGGER_log("qivapi-daemon ERROR: Cannot open PID file - daemon not running? ['%s' (%s)]", g_pidFile.c_str(),
                       std::strerror(errno));
        return 0;
    }
    int pid = 0;
    // "1234" gives 1234, while "abc" and "-5" both end as 0. Negative numbers must not get
    // through, because kill would take them for process groups.
    const bool got = std::fscanf(f, "%d", &pid) == 1 && pid > 0;
    std::fclose(f);
    if (!got) {
        if (log)
            LOGGER_log("qivapi-daemon ERROR: Could not read PID from '%s'", g_pidFile.c_str());
        return 0;
    }
    return static_cast<pid_t>(pid);
}

bool processAlive(pid_t pid)
{
    // Signal 0 delivers nothing and only tests the id. The zero that readPid returns for "none" is
    // sorted out first, since kill with id 0 addresses our own process group and would succeed.
    return pid > 0 && ::kill(pid, 0) == 0;
}

// Also creates the PID folder, which writePidFile relies on, so it has to run first. The caller
// holds the lock.
bool anotherInstanceRunning()
{
    struct stat st{};
    if (::stat(g_pidFolder.c_str(), &st) != 0) {
        LOGGER_log("qivapi-daemon NOTICE: Attempting to create PID directory for Qivapi daemon (%s)",
                   g_pidFolder.c_str());
        if (::mkdir(g_pidFolder.c_str(), 0700) != 0) {
            LOGGER_log("qivapi-daemon ERROR: While attempting to create directory '%s' (%s)", g_pidFolder.c_str(),
                       std::strerror(errno));
            return false;
        }
    }
    // On a first start there is no PID file: readPid logs that, returns 0, and the answer is
    // false.
    return processAlive(readPid(true));
}

bool writePidFile()
{
    // The second attempt is for the case where the first one found a stale file and removed it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(g_pidFile.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            const pid_t old = readPid(false);
            // Reached only when the open failed. A file whose process is gone is deleted and the
            // open tried again; with a live process or no readable id the function gives up.
            if (old > 0 && !processAlive(old)) {
                if (::unlink(g_pidFile.c_str()) != 0) {
                    LOGGER_log("qivapi-daemon ERROR: Cannot remove PID file (%s)", std::strerror(errno));
                    return false;
                }
                continue;
            }
            if (old > 0)
                LOGGER_log("qivapi-daemon NOTICE: Existing daemon already (PID=%d)?", static_cast<int>(old));
            LOGGER_log("qivapi-daemon ERROR: Unable to write PID to '%s' (%s)", g_pidFile.c_str(),
                       std::strerror(errno));
            return false;
        }
        ::fchmod(fd, 0600);
        LOGGER_log("qivapi-daemon DEBUG: Success in opening PID file for writing");
        char text[32];
        // The plain decimal form that readPid scans. The call comes after the fork, so the id is
        // the daemon's and not its starter's.
        const int len = std::snprintf(text, sizeof text, "%d\n", static_cast<int>(::getpid()));
        const ssize_t written = ::write(fd, text, static_cast<std::size_t>(len));
        ::close(fd);
        if (written < 0) {
            LOGGER_log("qivapi-daemon ERROR: Unable to write PID to '%s' (%s)", g_pidFile.c_str(),
                       std::strerror(errno));
            return false;
        }
        if (written == 0) {
            LOGGER_log("qivapi-daemon ERROR: Unable to write PID data to '%s' (disk full?)", g_pidFile.c_str());
            return false;
        }
        return true;
    }
    // Reached when the second attempt, too, ended with removing a stale file.
    return false;
}

// Does no logging and takes no lock, because abortHandler runs it inside a signal. An empty
// g_socketPath means there is no Unix socket of ours to remove.
void removeFilesAtExit()
{
    ::unlink(g_pidFile.c_str());
    ::unlink(kOldSocketPath);
    if (!g_socketPath.empty())
        ::unlink(g_socketPath.c_str());
}

// ---- Listening socket -------------------------------------------------------------

// The listening socket, or -1 (closed) after logging why.
int listenAfterBind(int fd, bool bound)
{
    // Takes over fd: both failures close it, so callers only have to look for -1.
    if (!bound) {
        LOGGER_log("qivapi-daemon ERROR: Bind function. Aborting.");
        ::close(fd);
        return -1;
    }
    if (::listen(fd, kBacklog) != 0) {
        LOGGER_log("qivapi-daemon ERROR: Listen function. Aborting.");
        ::close(fd);
        return -1;
    }
    return fd;
}

int openUnixListener()
{
    g_socketPath = g_config.socket.empty() ? std::string(kRunDir) + "/qivapi.sock" : g_config.socket;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path has 108 bytes on Linux and must also hold the terminating zero, so 107 characters
    // is the longest path that passes.
    if (g_socketPath.size() >= sizeof addr.sun_path) {
        LOGGER_log("qivapi-daemon ERROR: Bind function. Aborting.");
        // A path that was not bound must not stay here, or the exit code would unlink a file that
        // is not ours. The other failures below clear it for the same reason.
        g_socketPath.clear();
        return -1;
    }
    std::memcpy(addr.sun_path, g_socketPath.c_str(), g_socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LOGGER_log("qivapi-daemon ERROR: Socket function. Aborting.");
        g_socketPath.clear();
        return -1;
    }
    // A leftover socket of an earlier run goes; any other file stays and the
    // bind fails.
    struct stat st{};
    // lstat looks at the name itself, so a symbolic link that leads to a socket is not taken for
    // one.
    if (::lstat(g_socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(g_socketPath.c_str());
    // Only root and our own user may connect: the socket is never reachable by
    // others, not even between bind and chmod.
    const mode_t oldMask = ::umask(077);
    // With the mask 077 the socket file appears as 0700, and the chmod then brings it to 0600.
    int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(oldMask);
    if (rc == 0)
        rc = ::chmod(g_socketPath.c_str(), 0600);
    if (rc != 0)
        g_socketPath.clear();  // not ours: never removed
    return listenAfterBind(fd, rc == 0);
}

// Applied to the listener, where a failure ends the start, and again to each accepted TCP
// connection.
bool setTcpOptions(int fd)
{
    const int on = 1;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        LOGGER_log("qivapi-daemon ERROR: setsockopt TCP_NODELAY failed. Aborting");
        return false;
    }
    // Lingering switched on with zero seconds makes close drop unsent data and reset the
    // connection instead of leaving it in TIME_WAIT.
    const linger lg{1, 0};
    if (::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) != 0) {
        LOGGER_log("qivapi-daemon ERROR: setsockopt SO_LINGER failed. Aborting");
        return false;
    }
    return true;
}

int openTcpListener()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LOGGER_log("qivapi-daemon ERROR: Socket function. Aborting.");
        return -1;
    }
    const int on = 1;
    // Lets a restarted daemon bind the port while old connections still sit in TIME_WAIT. It takes
    // effect only if set before the bind.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        LOGGER_log("qivapi-daemon ERROR: setsockopt SO_REUSEADDR failed. Aborting");
        ::close(fd);
        return -1;
    }
    if (!setTcpOptions(fd)) {
        ::close(fd);
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Only the loopback address is bound, so other machines cannot connect.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The cast keeps 16 bits, so 65537 would become port 1. The range test in the next statement
    // comes before the bind and stops such a value.
    addr.sin_port = htons(static_cast<std::uint16_t>(g_config.port));
    return listenAfterBind(fd, g_config.port <= 65535 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
}

// ---- Thread callbacks --------------------------------------------------------------

void serverThreadEnds(pthread_t thread, std::uint32_t result)
{
    {
        // acceptLoop and start hold this lock from the creation of a thread until it is in the
        // set, so a very short thread waits here and cannot be erased before it was inserted.
        std::lock_guard lock(g_setLock);
        // Before shutdown nobody will join this thread, so it is detached to release its resources
        // by itself. During shutdown it must stay joinable and in the set.
        if (!g_shuttingDown) {
            ::pthread_detach(thread);
            g_threads.erase(thread);
            LOGGER_log("qivapi-daemon: deleted thread from set 0x%lx", static_cast<unsigned long>(thread));
        }
    }
    if (result == 14)
        LOGGER_log("qivapi-daemon ERROR: serverThreadEnds: no QIVAPI library found!!!!\n");
    else if (result != 0 && result != 13)
        LOGGER_log("qivapi-daemon ERROR: serverThreadEnds : result : %d\n", static_cast<int>(result));
    LOGGER_log("qivapi-daemon: serverThreadEnds result : %d\n", static_cast<int>(result));
}

// Handed to the server threads as stop_all. The main thread is in the set as well, so the SIGTERM
// interrupts its accept and the loop then finds the flag cleared. The caller itself gets no
// signal.
void sendAllThreadsToEnd()
{
    g_continueDaemon = false;
    LOGGER_log("qivapi-daemon: sendAllThreadsToEnd");
    const pthread_t self = ::pthread_self();
    std::lock_guard lock(g_setLock);
    for (pthread_t t : g_threads) {
        if (::pthread_equal(t, self))
            continue;
        LOGGER_log("qivapi-daemon: sendAllThreadsToEnd 0x%08x", threadTag(t));
        ::pthread_kill(t, SIGTERM);
    }
}

bool peerAllowed(int fd, uid_t& uid)
{
    // Preset so that a uid which could not be read is logged as -1, unless peerUid stored another
    // value.
    uid = static_cast<uid_t>(-1);
    // A peer whose uid cannot be determined is refused like a foreign one.
    if (peerUid(fd, uid) && (uid == 0 || uid == ::getuid()))
        return true;
    LOGGER_log("qivapi-daemon ERROR: Refused connection from uid %d", static_cast<int>(uid));
    return false;
}

void acceptLoop(int listener)
{
    {
        std::lock_guard lock(g_setLock);
        // Lets sendAllThreadsToEnd reach the main thread while it waits in accept.
        g_threads.insert(::pthread_self());
    }
    LOGGER_log("qivapi-daemon: added main thread to set 0x%lx", static_cast<unsigned long>(::pthread_self()));
    while (g_continueDaemon) {
        // SOCK_CLOEXEC keeps the connection out of programs that a child process may execute.
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) {
                LOGGER_log("qivapi-daemon NOTICE: socket ACCEPT was terminated due to interrupt");
            } else {
                LOGGER_log("qivapi-daemon NOTICE: socket ACCEPT interrupt errno %d", errno);
                LOGGER_log("qivapi-daemon NOTICE: socket ACCEPT return errno %d", errno);
            }
            // Back to the flag test: an accept interrupted by a stop signal leaves the loop here,
            // other failures try again.
            continue;
        }
        // Refused peers are closed before a byte is read or written.
        uid_t uid = 0;
        if (!peerAllowed(fd, uid)) {
            ::close(fd);
            continue;
        }
        // A port other than 0 means TCP; these options do not apply to a Unix socket.
        if (g_config.port != 0)
            setTcpOptions(fd);
        // Freed here only if the thread does not start. Once it runs, this loop no longer touches
        // the record, the copied path or the socket.
        auto* rec = static_cast<SERVER_START_RECORD*>(std::calloc(1, sizeof(SERVER_START_RECORD)));
        rec->socket = fd;
        rec->qivapi_path = ::strdup(g_config.qivapi_path.c_str());
        rec->peer_uid = uid;
        rec->thread_ends = serverThreadEnds;
        rec->stop_all = sendAllThreadsToEnd;
        std::lock_guard lock(g_setLock);  // the thread may end before it is added otherwise
        pthread_t thread;
        if (!startThread(thread, newServer, rec, false)) {
            std::free(rec->qivapi_path);
            std::free(rec);
            ::close(fd);
            continue;
        }
        // The lock is held to the end of this pass and is free again before the next accept, so
        // ending threads are not held up while the loop waits.
        g_threads.insert(thread);
        LOGGER_log("qivapi-daemon: added thread to set 0x%lx", static_cast<unsigned long>(thread));
    }
    // Logged here in place of the handler. A stop through sendAllThreadsToEnd can show SIGTERM
    // too, as it signals this thread.
    if (const int sig = g_lastSignal.load())
        LOGGER_log("qivapi-daemon: signal_handler %d\n", sig);
}

// ---- Shutdown -------------------------------------------------------------------------

void* terminator(void*)
{
    LOGGER_log("qivapi-daemon: terminator start");
    std::unique_lock lock(g_terminatorLock);
    // The wait gives up the lock while it sleeps, and the condition is tested first, so a disarm
    // that came earlier is not missed. With aborttimeout=15 the joins have 15 seconds; 0 would
    // give them none.
    g_terminatorWake.wait_for(lock, std::chrono::seconds(g_config.aborttimeout), [] { return !g_terminatorArmed; });
    if (!g_terminatorArmed) {
        LOGGER_log("qivapi-daemon: terminator salgo sin suicidio");
        return nullptr;
    }
    LOGGER_log("qivapi-daemon: terminator nos suicidamos");
    LOGGER_close_logfile();
    removeFilesAtExit();
    // The signal comes from our own process, so abortHandler passes it on to the default action.
    // abort also lifts the SIGABRT block that startThread gave this thread.
    std::abort();
}

// Ends in a fixed order: no new connections, cancel the threads, start the watchdog, join, disarm
// the watchdog, remove the files, close the log. A listener of -1 means none was opened.
void Cleanup(int listener)
{
    LOGGER_log("qivapi-daemon: Cleanup cerramos socket escucha");
    if (listener >= 0) {
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
    }
    // Threads that are just ending get half a second to take themselves out of the set while
    // g_shuttingDown is still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const pthread_t self = ::pthread_self();
    {
        std::lock_guard lock(g_setLock);
        // Changed under the lock of the set, so an ending thread has either erased itself already
        // or stays for the join pass.
        g_shuttingDown = true;
        for (pthread_t t : g_threads) {
            if (::pthread_equal(t, self)) {
                LOGGER_log("qivapi-daemon: no cancel 0x%08x", threadTag(t));
                continue;
            }
            LOGGER_log("qivapi-daemon: send cancel to 0x%08x", threadTag(t));
            // The lock is still held, so a thread that ends now waits in serverThreadEnds and its
            // handle stays valid during this loop.
            if (QivapiServer_CancelThread(t))
                LOGGER_log("qivapi-daemon: wasn't finished by its own 0x%08x", threadTag(t));
        }
    }
    LOGGER_log("qivapi-daemon: Cleanup cancelados hilos");

    pthread_t watchdog;
    // Started detached and kept out of g_threads, since nobody joins it. Without a watchdog a
    // stuck thread could block the joins for ever, so a failed start ends the process at once.
    if (!startThread(watchdog, terminator, nullptr, true)) {
        LOGGER_log("qivapi-daemon: nos suicidamos no se pudo crear hilo terminator");
        LOGGER_close_logfile();
        removeFilesAtExit();
        std::abort();
    }
    LOGGER_log("qivapi-daemon: Cleanup esperamos fin hilos Terminator TID: 0x%lx", static_cast<unsigned long>(watchdog));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The joins work on a copy without the lock. An ending thread needs g_setLock in
    // serverThreadEnds, so joining it with the lock held would leave both waiting for each other.
    std::vector<pthread_t> snapshot;
    {
        std::lock_guard lock(g_setLock);
        snapshot.assign(g_threads.begin(), g_threads.end());
    }
    for (pthread_t t : snapshot) {
        if (::pthread_equal(t, self))
            continue;
        LOGGER_log("qivapi-daemon: join 0x%08x", threadTag(t));
        void* retVal = nullptr;
        const int rc = ::pthread_join(t, &retVal);
        // The thread's result is a small number carried in the pointer; it stays 0 when the join
        // fails.
        const int value = static_cast<int>(reinterpret_cast<std::uintptr_t>(retVal));
        if (rc == 0)
            LOGGER_log("qivapi-daemon: was joined 0x%08x retVal %d", threadTag(t), value);
        else
            LOGGER_log("qivapi-daemon: wasn't joined 0x%08x ret %d retVal %d", threadTag(t), rc, value);
    }
    LOGGER_log("qivapi-daemon: Cleanup hilos terminados");

    {
        // Changing the flag under the lock keeps the watchdog from testing it and then falling
        // asleep just after the notify.
        std::lock_guard lock(g_terminatorLock);
        g_terminatorArmed = false;
    }
    g_terminatorWake.notify_all();
    // Leaves the watchdog time to write its last line before the log is closed below.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    LOGGER_log("qivapi-daemon: Cleanup hilo terminator killed");

    // Comes after the joins, because stop takes a missing PID file as the sign that the daemon has
    // ended.
    if (::unlink(g_pidFile.c_str()) != 0)
        LOGGER_log("qivapi-daemon ERROR: Cannot remove the PID file '%s' (%s)", g_pidFile.c_str(), std::strerror(errno));
    ::unlink(kOldSocketPath);
    if (!g_socketPath.empty())
        ::unlink(g_socketPath.c_str());
    LOGGER_log("qivapi-daemon: Finished OK");
    LOGGER_close_logfile();
}

// ---- Start and stop ------------------------------------------------------------------

// Standard error stays when its starter sent it to a file (the supervisor's log of the daemon),
// so a crash or sanitizer report is kept; a terminal or anything else is left behind.
bool stderrIsAFile()
{
    struct stat st {};
    return ::fstat(STDERR_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

void redirectStandardStreams()
{
    // If this fails, the standard streams stay as they are.
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        return;
    // With standard error going to a file the loop covers descriptors 0 and 1, otherwise 0 to 2.
    const int last = stderrIsAFile() ? STDOUT_FILENO : STDERR_FILENO;
    for (int fd = 0; fd <= last; ++fd)
        ::dup2(null, fd);
    // If the daemon was started with a standard descriptor closed, open may have returned 0, 1 or
    // 2; that one is now a standard stream and must stay open.
    if (null > 2)
        ::close(null);
}

int start(const DaemonOptions& options)
{
    // Held from before the instance check until the PID file is written. Otherwise two starts at
    // once could both find no other instance.
    const int lock = takeLock();
    if (lock < 0)
        return 1;
    if (anotherInstanceRunning()) {
        LOGGER_log("qivapi-daemon ERROR: Another instance already running. Aborting.");
        releaseLock(lock);
        return 1;
    }
    if (!options.nodaemon) {
        // Forks while there is only one thread, since a child gets only the thread that called
        // fork. The child shares the open lock file, so the lock outlasts the parent's exit.
        const pid_t child = ::fork();
        if (child < 0) {
            LOGGER_log("qivapi-daemon ERROR: Can not initiate daemon. Aborting.");
            releaseLock(lock);
            return 1;
        }
        // _exit skips exit handlers and stdio flushing, which would act on state the child has
        // too. The status 0 tells only that the fork worked.
        if (child > 0)
            ::_exit(0);
        ::setsid();
    }
    if (::chdir(g_config.working_dir.c_str()) != 0) {
        LOGGER_log("qivapi-daemon ERROR: Cannot change basepath to '%s' (%s)", g_config.working_dir.c_str(),
                   std::strerror(errno));
        LOGGER_log("qivapi-daemon ERROR: Can not initiate daemon. Aborting.");
        releaseLock(lock);
        return 1;
    }
    // The standard streams go nowhere rather than being closed, so no socket or
    // file later opened as descriptor 0, 1 or 2 receives stray output.
    redirectStandardStreams();
    // Files the root daemon creates are never writable by others.
    ::umask(022);
    // Has to follow the fork, or the file would name the parent that has already ended.
    const bool written = writePidFile();
    releaseLock(lock);
    if (!written)
        return 1;

    if (!setSignalsHandler()) {
        // From here on the PID file exists, so failures leave through Cleanup, which removes it.
        Cleanup(-1);
        return 1;
    }
    // Any port other than 0 selects TCP; with 0 the Unix socket is used.
    const int listener = g_config.port != 0 ? openTcpListener() : openUnixListener();
    if (listener < 0) {
        Cleanup(-1);
        return 1;
    }

    // Freed here only if the sweep thread does not start.
    auto* sweep = static_cast<INACTIVITY_START_RECORD*>(std::calloc(1, sizeof(INACTIVITY_START_RECORD)));
    sweep->timeout_seconds = g_config.inactivitytimeout;
    sweep->interval_seconds = g_config.sweepinterval;
    sweep->request_limit_seconds = g_config.requesttimeout;
    sweep->thread_ends = serverThreadEnds;
    bool sweepStarted;
    {
        // Creation and insertion share one lock, as in acceptLoop, so serverThreadEnds cannot run
        // in between.
        std::lock_guard setLock(g_setLock);
        pthread_t thread;
        sweepStarted = startThread(thread, inactivityThread, sweep, false);
        if (sweepStarted) {
            g_threads.insert(thread);
            LOGGER_log("LaunchInactivityThread added to set 0x%lx", static_cast<unsigned long>(thread));
        }
    }
    // Without the sweep thread no connection is accepted and the daemon goes straight to Cleanup.
    if (!sweepStarted)
        std::free(sweep);
    else
        acceptLoop(listener);
    Cleanup(listener);
    return 0;
}

int stop()
{
    // The same lock as in start, so a stop waits until a daemon that is just starting has written
    // its PID file.
    const int lock = takeLock();
    if (lock < 0)
        return 1;
    int status = 1;
    const pid_t pid = readPid(true);
    if (pid <= 0) {
        LOGGER_log("qivapi-daemon ERROR: Cannot read PID from file, no daemon running?");
    } else if (!processAlive(pid)) {
        LOGGER_log("qivapi-daemon ERROR: Daemon PID %d doesn't exist to kill (stale PID file?)", static_cast<int>(pid));
    } else {
        LOGGER_log("qivapi-daemon: a matar SIGTERM\n");
        ::kill(pid, SIGTERM);
        ::sleep(1);
        // Cleanup sleeps 500, 500 and 100 ms, longer than the one second waited here, so the PID
        // file is normally still present and SIGABRT is sent. Coming from another process, it only
        // repeats the stop request in abortHandler.
        LOGGER_log("qivapi-daemon: a matar SIGABRT\n");
        // The daemon removes its PID file when it ends; once it is gone the id
        // may already belong to an unrelated process, which must not be hit.
        if (readPid(false) == pid)
            ::kill(pid, SIGABRT);
        LOGGER_log("qivapi-daemon OK: Daemon PID %d killed", static_cast<int>(pid));
        status = 0;
    }
    releaseLock(lock);
    LOGGER_close_logfile();
    return status;
}

} // namespace

int run(int argc, char** argv)
{
    // The program name stays in the list because parseOptions starts at index 1.
    const DaemonOptions options = parseOptions(std::vector<std::string>(argv, argv + argc));
    switch (options.action) {
    case DaemonOptions::Action::Help:
        std::printf("%s\n", kUsageText);
        return 0;
    case DaemonOptions::Action::Version:
        std::printf("%s\n", kVersionText);
        return 0;
    case DaemonOptions::Action::BadFlag:
        std::fprintf(stderr, "ERROR, flag '%s' unknown.\n", options.badFlag.c_str());
        return 1;
    // Run and Stop go on, as both need the configuration: working_dir holds the lock file.
    default:
        break;
    }
    // 255 sets an unusable configuration apart from the other failures, which return 1.
    if (!CONFIG_LoadConfiguration(options.configPath, g_config))
        return 255;
    // Must come before start and stop, which find the daemon through these paths.
    g_pidFolder = std::string(kRunDir) + "/" + kPidFolderName;
    g_pidFile = g_pidFolder + "/" + kPidFileName;

    if (g_config.debug != 0) {
        LOGGER_EnableLog(1);
        // Without a log file the lines are dropped.
        LOGGER_set_output_mode(LOGGER_MODE_FILE);
        if (!g_config.log_path.empty())
            LOGGER_set_logfile(g_config.log_path.c_str());
        LOGGER_log("***********************************************************\n");
        LOGGER_log("***********      NEW INSTANCE QIVAPI DAEMON ***************\n");
        for (int i = 0; i < argc; ++i)
            LOGGER_log("       argv[%d] = %s\n", i, argv[i]);
        LOGGER_log("***********************************************************\n\n\n");
    }
    return options.action == DaemonOptions::Action::Stop ? stop() : start(options);
}

} // namespace Tivor::QivapiDaemon

int main(int argc, char** argv)
{
    return Tivor::QivapiDaemon::run(argc, argv);
}
