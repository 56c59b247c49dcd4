#include "Tivor/Process/Child.h"

#include "ArgumentPointers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tivor::Process {

namespace {

// A descriptor closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : _fd(fd) {}
    Fd(Fd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        std::swap(_fd, other._fd);
        return *this;
    }
    ~Fd()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    int get() const { return _fd; }
    int release() { return std::exchange(_fd, -1); }

private:
    int _fd = -1;
};

// A parent whose own standard streams are closed gets 0, 1 or 2 from open(); such a
// descriptor would be overwritten by the child's dup2 of another stream before it is used.
Fd aboveStandardStreams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return Fd(fd);
    Fd low(fd);
    return Fd(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

// One standard stream as the child gets it.
struct Stream {
    Fd childEnd;  // put on the standard descriptor in the child; none: the parent's own
    Fd parentEnd; // the read end of a capture pipe, or our end of the fed input
};

Stream openStream(const Redirect& redirect, int target, const std::string& program)
{
    const bool input = target == STDIN_FILENO;
    Stream stream;
    switch (redirect.kind) {
    case Redirect::Kind::Inherit:
        break;
    case Redirect::Kind::Null:
    case Redirect::Kind::File:
    case Redirect::Kind::Append: {
        const bool append = redirect.kind == Redirect::Kind::Append;
        if (input && append)
            throw SpawnError(EINVAL, "cannot start " + program + ": stdin cannot be appended to");
        const std::string path = redirect.kind == Redirect::Kind::Null ? "/dev/null" : redirect.path;
        // An output file is created by us with our rights: a planted link must not redirect it.
        const int flags = input ? O_RDONLY : O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC) | O_NOFOLLOW;
        stream.childEnd = aboveStandardStreams(::open(path.c_str(), flags | O_CLOEXEC, 0600));
        if (stream.childEnd.get() < 0)
            throw SpawnError(errno, "cannot start " + program + ": cannot open " + path);
        break;
    }
    case Redirect::Kind::Capture: {
        if (input)
            throw SpawnError(EINVAL, "cannot start " + program + ": stdin cannot be captured");
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw SpawnError(errno, "cannot start " + program + ": pipe");
        stream.parentEnd = aboveStandardStreams(ends[0]);
        stream.childEnd = aboveStandardStreams(ends[1]);
        if (stream.parentEnd.get() < 0 || stream.childEnd.get() < 0)
            throw SpawnError(errno, "cannot start " + program + ": pipe");
        // Only our end: the child's writes block as usual when the pipe is full.
        ::fcntl(stream.parentEnd.get(), F_SETFL, ::fcntl(stream.parentEnd.get(), F_GETFL) | O_NONBLOCK);
        break;
    }
    case Redirect::Kind::Feed: {
        if (!input)
            throw SpawnError(EINVAL, "cannot start " + program + ": only stdin can be fed");
        // A socket rather than a pipe: a child that stops reading early must cost us an
        // EPIPE from send(MSG_NOSIGNAL), not a SIGPIPE that would end the whole service.
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            throw SpawnError(errno, "cannot start " + program + ": socketpair");
        stream.parentEnd = aboveStandardStreams(ends[0]);
        stream.childEnd = aboveStandardStreams(ends[1]);
        if (stream.parentEnd.get() < 0 || stream.childEnd.get() < 0)
            throw SpawnError(errno, "cannot start " + program + ": socketpair");
        ::shutdown(stream.parentEnd.get(), SHUT_RD);
        break;
    }
    }
    return stream;
}

// A posix_spawn settings object (attributes or file actions), destroyed when it goes.
template <typename Object, int (*Init)(Object*), int (*Destroy)(Object*)>
class SpawnObject {
public:
    SpawnObject() { Init(&_object); }
    ~SpawnObject() { Destroy(&_object); }
    SpawnObject(const SpawnObject&) = delete;
    SpawnObject& operator=(const SpawnObject&) = delete;
    Object* get() { return &_object; }

private:
    Object _object;
};
using FileActions =
    SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using Attributes = SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

void reap(pid_t pid, int& status)
{
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Reads what the pipe holds now; false once it is at its end.
bool drain(int fd, std::string& text)
{
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof(buffer));
        if (count > 0) {
            text.append(buffer, static_cast<size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return count < 0 && errno == EAGAIN;
    }
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Milliseconds to the deadline for poll(), rounded up so that a wake-up is never early;
// without a process descriptor the end of the child is only seen by asking, every 10 ms.
int pollTimeout(Deadline deadline, bool watchingChild)
{
    constexpr int Tick = 10;
    if (deadline == NoDeadline)
        return watchingChild ? -1 : Tick;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
    return watchingChild ? timeout : std::min(timeout, Tick);
}

} // namespace

Child::Child(Child&& other) noexcept
    : _pid(std::exchange(other._pid, -1)),
      _in(std::exchange(other._in, -1)),
      _input(std::move(other._input)),
      _inputWritten(other._inputWritten),
      _out(std::exchange(other._out, -1)),
      _err(std::exchange(other._err, -1)),
      _captured(std::move(other._captured)),
      _result(std::move(other._result))
{
}

Child& Child::operator=(Child&& other) noexcept
{
    if (this != &other) {
        discard();
        _pid = std::exchange(other._pid, -1);
        _in = std::exchange(other._in, -1);
        _input = std::move(other._input);
        _inputWritten = other._inputWritten;
        _out = std::exchange(other._out, -1);
        _err = std::exchange(other._err, -1);
        _captured = std::move(other._captured);
        _result = std::move(other._result);
    }
    return *this;
}

Child::~Child()
{
    discard();
}

void Child::discard()
{
    closeStreams();
    if (_pid > 0 && !_result) {
        ::kill(_pid, SIGKILL);
        int status = 0;
        reap(_pid, status);
    }
    _pid = -1;
}

void Child::closeStreams()
{
    closeFd(_in);
    closeFd(_out);
    closeFd(_err);
}

void Child::feed()
{
    while (_in >= 0) {
        if (_inputWritten == _input.size()) {
            // End of file for the child.
            closeFd(_in);
            break;
        }
        const ssize_t count = ::send(_in, _input.data() + _inputWritten, _input.size() - _inputWritten,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            _inputWritten += static_cast<size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The child closed its standard input: it takes no more.
        closeFd(_in);
    }
    _input.clear();
    _input.shrink_to_fit();
}

bool Child::signal(int signal) const
{
    return _pid > 0 && !_result && ::kill(_pid, signal) == 0;
}

pid_t Child::release()
{
    closeStreams();
    return _result ? -1 : std::exchange(_pid, -1);
}

Result Child::wait(Deadline deadline)
{
    return *collect(deadline, true);
}

std::optional<Result> Child::waitUntil(Deadline deadline)
{
    return collect(deadline, false);
}

std::optional<Result> Child::collect(Deadline deadline, bool killAtDeadline)
{
    if (_result)
        return *_result;
    if (_pid <= 0)
        throw std::logic_error("Child::wait: the child was released or moved away");

    // What was captured before an earlier waitUntil gave up is kept.
    Result& result = _captured;
    // Readable when the child has ended, so that one poll() watches the end and the pipes.
    const Fd process(::pidfd_open(_pid, 0));
    int status = 0;
    bool observed = true;
    for (;;) {
        const pid_t done = ::waitpid(_pid, &status, WNOHANG);
        if (done == _pid)
            break;
        if (done < 0 && errno != EINTR) {
            // Reaped behind our back (SIGCHLD ignored, or a waitpid(-1) elsewhere).
            observed = false;
            break;
        }
        if (Clock::now() >= deadline) {
            if (!killAtDeadline)
                return std::nullopt;
            ::kill(_pid, SIGKILL);
            reap(_pid, status);
            result.timedOut = true;
            break;
        }
        // Feeding and draining in one loop: a child that writes a lot before it reads all its
        // input, or the other way round, never blocks on us.
        feed();
        pollfd watched[4];
        nfds_t count = 0;
        for (const int fd : {process.get(), _out, _err}) {
            if (fd >= 0)
                watched[count++] = {fd, POLLIN, 0};
        }
        if (_in >= 0)
            watched[count++] = {_in, POLLOUT, 0};
        if (::poll(watched, count, pollTimeout(deadline, process.get() >= 0)) <= 0)
            continue;
        if (_in >= 0)
            feed();
        if (_out >= 0 && !drain(_out, result.out))
            closeFd(_out);
        if (_err >= 0 && !drain(_err, result.err))
            closeFd(_err);
    }
    // What the child wrote before it ended is still in the pipes.
    if (_out >= 0)
        drain(_out, result.out);
    if (_err >= 0)
        drain(_err, result.err);
    closeStreams();

    if (observed && WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    } else if (observed && WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    _result = std::exchange(result, Result{});
    return *_result;
}

Child spawn(const Command& command)
{
    if (command.argv.empty())
        throw SpawnError(EINVAL, "cannot start a program: empty argument vector");
    const std::string& program = command.argv.front();
    // No PATH search: what runs must not depend on the environment of whoever started us.
    if (program.empty() || program.front() != '/')
        throw SpawnError(EINVAL, "cannot start " + program + ": not an absolute path");

    Stream streams[] = {
        openStream(command.in, STDIN_FILENO, program),
        openStream(command.out, STDOUT_FILENO, program),
        openStream(command.err, STDERR_FILENO, program),
    };
    FileActions actions;
    for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
        if (streams[target].childEnd.get() >= 0)
            posix_spawn_file_actions_adddup2(actions.get(), streams[target].childEnd.get(), target);
    }
    // Descriptors other threads open without O_CLOEXEC must not reach the program either.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : command.blockedSignals) {
        if (sigaddset(&blocked, signal) != 0)
            throw SpawnError(EINVAL, "cannot start " + program + ": no signal " + std::to_string(signal));
    }
    // Handlers are reset by exec anyway; ignored signals would be inherited.
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    Attributes attributes;
    posix_spawnattr_setsigmask(attributes.get(), &blocked);
    posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    posix_spawnattr_setflags(attributes.get(), static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                                 (command.newSession ? POSIX_SPAWN_SETSID : 0)));

    const std::vector<char*> argv = detail::argumentPointers(command.argv);
    const std::vector<char*> envp = detail::argumentPointers(command.environment);
    pid_t pid = -1;
    // glibc's posix_spawn returns only after the exec, with its error when it failed, so a
    // missing program is reported here rather than as a child exiting with 127.
    const int error = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
    if (error != 0)
        throw SpawnError(error, "cannot start " + program);
    return Child(pid, streams[STDIN_FILENO].parentEnd.release(),
                 command.in.kind == Redirect::Kind::Feed ? command.in.text : std::string(),
                 streams[STDOUT_FILENO].parentEnd.release(), streams[STDERR_FILENO].parentEnd.release());
}

} // namespace Tivor::Process
