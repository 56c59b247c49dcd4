/*
 * Runs OpenVPN as a child process, talks to it over its management socket and turns what it says
 * into a client status and completions. A start writes the profile, spawns the process, retries
 * the socket until it answers, then releases the hold and gives the token when asked. State lines
 * drive the status until the process ends or an attached socket closes; both ways meet in down(),
 * which resets the run and answers whoever still waits. The state is shared without a lock, so
 * calls belong on the run loop's thread. Completions are posted to the loop, while the status
 * callback is called directly.
 */
#include "OpenVpnTunnel.h"

#include "Tivor/Process/Child.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/pidfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Tivor::VpnClient {

namespace {

// OpenVPN opens its management socket a moment after it starts; a failed connect costs
// next to nothing, and the start waits for the socket.
constexpr double ConnectRetrySeconds = 0.005;

std::string joined(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// A value in OpenVPN's configuration and management syntax: quoted, with its quotes and
// backslashes escaped.
std::string quotedValue(const std::string& value)
{
    // The value a"b\c becomes "a\"b\\c", outer quotes included.
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

// The name is copied into a string at once, because getpwuid returns storage that a later call may
// overwrite. A user without an entry is taken as root.
std::string ownUser()
{
    const struct passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : "root";
}

// Refuses control bytes. A line break in the token would end the management command early and make
// the rest a command of its own. The cast keeps bytes from 0x80 up from counting as negative, so
// UTF-8 passes.
bool printable(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

// Written beside its place and renamed, so OpenVPN never reads half a profile. It is written
// again before every start, so it need not outlive a crash: no flush to the disk, which on a
// busy disk would hold the start for a long moment. An unchanged profile is left as it is.
bool writePrivateFile(const std::string& path, const std::string& text, std::string& error)
{
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            std::string current;
            char buffer[4096];
            // Reading stops as soon as the file proves longer than the wanted text, since it can
            // no longer be equal.
            for (ssize_t got; current.size() <= text.size() && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
                current.append(buffer, static_cast<size_t>(got));
            ::close(fd);
            if (current == text)
                return true;
        }
    }
    // A temporary file left by an interrupted write has to go first, or O_EXCL would make the open
    // below fail.
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    size_t written = 0;
    // write may take only part of the text, so the loop goes on from what was written.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The message is built before close and unlink, which may change errno.
            error = std::string("cannot write the profile: ") + std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        written += static_cast<size_t>(n);
    }
    ::close(fd);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::string("cannot store the profile: ") + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// An existing folder is no error, and its mode is set to 0700 as well. When code is empty, it was
// chmod that failed and errno holds the reason.
bool makePrivateFolder(const std::string& path, std::string& error)
{
    std::error_code code;
    std::filesystem::create_directories(path, code);
    if (code || ::chmod(path.c_str(), 0700) != 0) {
        error = "cannot make " + path + ": " + (code ? code.message() : std::string(std::strerror(errno)));
        return false;
    }
    return true;
}

} // namespace

OpenVpnTunnel::OpenVpnTunnel(MsgPort::RunLoop& loop, Settings settings, std::function<void()> onStatusChange)
    : _loop(loop), _settings(std::move(settings)), _onStatusChange(std::move(onStatusChange)),
      _reader([this](const std::string& line) { onLine(line); },
              [this](size_t size) {
                  if (_settings.log)
                      _settings.log("WARN dropped a management line of " + std::to_string(size) + " bytes");
              })
{
}

OpenVpnTunnel::~OpenVpnTunnel()
{
    // OpenVPN is left running: the tunnel outlives its client, and a new one attaches.
    closeManagement();
    // The watch goes before its descriptor is closed, so the loop is not left watching a closed
    // number.
    _childWatch.reset();
    if (_pidfd >= 0)
        ::close(_pidfd);
}

void OpenVpnTunnel::setProfileName(const std::string& name)
{
    _profileName = name;
}

std::string OpenVpnTunnel::profilePath() const
{
    return joined(joined(joined(_settings.dataFolder, "vpn/profiles"), _profileName), "client.ovpn");
}

std::string OpenVpnTunnel::socketPath() const
{
    return joined(_settings.dataFolder, "run/hx_ovpn.sock");
}

// Invalid is worked out on each call and never stored by this class: it means nothing runs and no
// profile file exists. Writing or removing the profile can therefore change the answer without
// setTunnelStatus().
int64_t OpenVpnTunnel::status() const
{
    if (!_running && _tunnelStatus == Disconnected && ::access(profilePath().c_str(), F_OK) != 0)
        return Invalid;
    return _tunnelStatus;
}

void OpenVpnTunnel::setTunnelStatus(int64_t status)
{
    // Compares what status() reports, not the stored value, so a switch that users cannot see is
    // not announced. Callers set _running first, because status() depends on it.
    const int64_t before = this->status();
    _tunnelStatus = status;
    if (this->status() != before && _onStatusChange)
        _onStatusChange();
}

bool OpenVpnTunnel::writeProfile(const ServerLocation& location, std::string& error) const
{
    const std::string folder = joined(joined(_settings.dataFolder, "vpn/profiles"), _profileName);
    // The folders are made from the outside in, so each level gets mode 0700 and not only the
    // last. Host and fingerprint go into the profile unquoted, so the location must already be
    // valid.
    if (!makePrivateFolder(joined(_settings.dataFolder, "vpn"), error) ||
        !makePrivateFolder(joined(_settings.dataFolder, "vpn/profiles"), error) || !makePrivateFolder(folder, error))
        return false;
    const std::string profile = "client\n"
                                "dev hxvpn0\n"
                                "dev-type tun\n"
                                "proto udp\n"
                                "nobind\n"
                                "remote " + location.host + " " + std::to_string(location.port) + "\n"
                                "peer-fingerprint " + location.fingerprint + "\n"
                                "auth-user-pass\n"
                                "auth-nocache\n"
                                "management " + quotedValue(socketPath()) + " unix\n"
                                // OpenVPN makes its socket open to everyone: only our own
                                // user may drive the tunnel through it.
                                "management-client-user " + ownUser() + "\n"
                                "management-query-passwords\n"
                                "management-hold\n";
    return writePrivateFile(profilePath(), profile, error);
}

// Takes over a running OpenVPN without starting one. _pid stays -1, so its end is noticed by the
// socket closing, and stop() can only ask it to end, not kill it.
void OpenVpnTunnel::attach()
{
    if (_running || ::access(socketPath().c_str(), F_OK) != 0)
        return;
    if (!connectManagement())
        return;
    _running = true;
    // The listing answers with the state the tunnel is in now; later changes follow.
    send("state\n");
    send("state on\n");
}

// The outcome comes through done, posted to the loop. Checks that fail leave the tunnel's state as
// it was; from the spawn on, the completion waits in _startDone for finishStart().
void OpenVpnTunnel::start(const ServerLocation& location, const std::string& token,
                          std::function<void(std::optional<Error>)> done)
{
    // Refers to done itself, so it may be used only until done is moved into _startDone.
    auto fail = [this, &done](const std::string& why) {
        _loop.post([done, why] { done(Error{OtherError, why}); });
    };
    if (_running) {
        // A connected tunnel counts as success and stays on its present server, whatever location
        // is given.
        if (_tunnelStatus == Connected)
            _loop.post([done] { done(std::nullopt); });
        else
            fail("the tunnel is already starting or stopping");
        return;
    }
    if (!printable(token) || token.empty()) {
        fail("the access token cannot be given to the tunnel");
        return;
    }
    std::string error;
    if (!writeProfile(location, error)) {
        fail(error);
        return;
    }
    // A socket left by an OpenVPN that ended would stand in the way of the new one's.
    ::unlink(socketPath().c_str());
    Process::Command command;
    command.argv = {_settings.program, "--config", profilePath()};
    command.environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    command.newSession = true;
    command.in = Process::Redirect::null();
    command.out = Process::Redirect::file(joined(_settings.dataFolder, "log/openvpn.log"));
    command.err = Process::Redirect::file(joined(_settings.dataFolder, "log/openvpn.err"));
    try {
        _pid = Process::spawn(command).release();
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    // A pidfd becomes readable when the process ends. Where it cannot be had, a timer asks every
    // 0.2 seconds instead.
    _pidfd = static_cast<int>(::pidfd_open(_pid, 0));
    if (_pidfd >= 0)
        _childWatch = _loop.watchReadable(_pidfd, [this] { onChildExit(); });
    else
        _childPoll = _loop.startTimer(0.2, 0.2, [this] { onChildExit(); });
    // All of the run's state is set before the status changes, because the status callback runs
    // inside setTunnelStatus() and may look at the tunnel.
    _running = true;
    _authFailed = false;
    _token = token;
    _location = location;
    _startDone = std::move(done);
    setTunnelStatus(Connecting);
    // The first try comes at once, then one every 5 ms until the socket answers. OpenVPN waits
    // meanwhile, as the profile has management-hold.
    _connectRetry = _loop.startTimer(0, ConnectRetrySeconds, [this] {
        if (connectManagement()) {
            _connectRetry.reset();
            send("state on\n");
        }
    });
    // The timer takes seconds: 45000 ms gives 45.0.
    const double seconds = static_cast<double>(_settings.connectTimeout.count()) / 1000.0;
    _startDeadline = _loop.startTimer(seconds, 0, [this] {
        _startDeadline.reset();
        if (_settings.log)
            _settings.log("The tunnel did not connect in time");
        // The start is answered before the stop. Its completion is then used up, so the exit that
        // follows cannot replace TimedOut with another error.
        finishStart(Error{TimedOut, "the tunnel did not connect in time"});
        stop([](std::optional<Error>) {});
    });
}

// Completes when the tunnel is down, not when the signal is sent. Several calls may wait together,
// and down() answers them all; with nothing running the answer is an immediate success.
void OpenVpnTunnel::stop(std::function<void(std::optional<Error>)> done)
{
    if (!_running) {
        _loop.post([done] { done(std::nullopt); });
        return;
    }
    _stopDone.push_back(std::move(done));
    // Before the management socket is connected, the signal can only go straight to the process.
    if (_management >= 0)
        send("signal SIGTERM\n");
    else if (_pid > 0)
        ::kill(_pid, SIGTERM);
    setTunnelStatus(Disconnecting);
    // Only a process of our own can be killed, and a second stop does not extend the time the
    // first one gave.
    if (_pid > 0 && !_stopDeadline) {
        const double seconds = static_cast<double>(_settings.stopTimeout.count()) / 1000.0;
        _stopDeadline = _loop.startTimer(seconds, 0, [this] {
            _stopDeadline.reset();
            if (_pid > 0)
                ::kill(_pid, SIGKILL);
        });
    }
}

// Returns true when a connection exists or was just made. On false nothing is kept, so the retry
// timer can simply call again.
bool OpenVpnTunnel::connectManagement()
{
    if (_management >= 0)
        return true;
    const std::string path = socketPath();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit with its closing zero byte, which the copy below includes; an overlong one
    // is refused rather than cut.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // The token goes to this peer: it must be root's (or ours, when we are not root).
    struct ucred peer{};
    socklen_t length = sizeof peer;
    // For our own child the process id must match too, so another OpenVPN on the same path is
    // refused. When attaching, _pid is -1 and only the user is checked.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || (peer.uid != 0 && peer.uid != ::geteuid()) ||
        (_pid > 0 && peer.pid != _pid)) {
        if (_settings.log)
            _settings.log("WARN refused the management socket's peer");
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    _management = fd;
    _managementWatch = _loop.watchReadable(fd, [this] { onManagementReadable(); });
    return true;
}

// Reads until the socket has no more, which works only because connectManagement() made it
// non-blocking; otherwise the last recv would hold up the loop.
void OpenVpnTunnel::onManagementReadable()
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(_management, buffer, sizeof buffer, 0);
        if (got > 0) {
            _reader.feed(std::string_view(buffer, static_cast<size_t>(got)));
            // Handling a line can run the status callback. If the socket was closed on the way,
            // there is nothing left to read.
            if (_management < 0)
                return;
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got < 0 && errno == EINTR)
            continue;
        // Reached when the peer has closed (recv gives 0) or on a real error.
        closeManagement();
        // Our own OpenVPN's end is seen on its process; one we attached to ends here.
        if (_pid <= 0 && _running)
            down("the tunnel's management socket closed");
        return;
    }
}

void OpenVpnTunnel::send(const std::string& command)
{
    if (_management < 0)
        return;
    size_t sent = 0;
    while (sent < command.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would end
        // the daemon by default. The close itself is noticed on the reading side.
        const ssize_t n = ::send(_management, command.data() + sent, command.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

void OpenVpnTunnel::onLine(const std::string& line)
{
    const ManagementEvent event = parseManagementLine(line);
    switch (event.kind) {
    case ManagementEvent::Kind::NeedPassword:
        // The token is kept while the tunnel runs, because with auth-nocache OpenVPN asks again
        // when it reconnects. An attached client has no token and leaves the request unanswered.
        if (event.detail == "Auth" && !_token.empty()) {
            send("username \"Auth\" tivor\n");
            send("password \"Auth\" " + quotedValue(_token) + "\n");
        }
        break;
    case ManagementEvent::Kind::PasswordFailed:
        // Only remembered here. The start fails when the EXITING state or the end of the process
        // follows, and this flag then selects AuthenticationFailed.
        _authFailed = true;
        break;
    case ManagementEvent::Kind::Hold:
        // The profile's management-hold keeps OpenVPN from connecting until this command arrives.
        send("hold release\n");
        break;
    case ManagementEvent::Kind::Fatal:
        if (_settings.log)
            _settings.log("OpenVPN: " + event.detail);
        break;
    case ManagementEvent::Kind::State: {
        if (event.state == "EXITING" && event.detail == "auth-failure")
            _authFailed = true;
        const int64_t mapped = statusForState(event.state);
        // A state name without a status of its own leaves the current status alone.
        if (mapped < 0)
            break;
        setTunnelStatus(mapped);
        if (mapped == Connected) {
            // After a reconnect this does nothing, as the start's completion was already taken.
            finishStart(std::nullopt);
        } else if (mapped == Disconnecting) {
            finishStart(_authFailed ? Error{AuthenticationFailed, "the VPN server refused the access token"}
                                    : Error{OtherError, "the tunnel ended: " + event.detail});
        }
        break;
    }
    default:
        break;
    }
}

// Answers the pending start at most once: the first outcome wins and later calls find nothing to
// answer.
void OpenVpnTunnel::finishStart(std::optional<Error> error)
{
    _startDeadline.reset();
    if (!_startDone)
        return;
    auto done = std::move(_startDone);
    // A moved-from std::function has no defined content, so it is emptied explicitly for the check
    // above.
    _startDone = nullptr;
    _loop.post([done, error] { done(error); });
}

void OpenVpnTunnel::onChildExit()
{
    int status = 0;
    const pid_t reaped = ::waitpid(_pid, &status, WNOHANG);
    // Zero means the child is still running, the usual answer when the poll timer asks.
    if (reaped == 0)
        return;
    // What OpenVPN said last (a refused password, EXITING) may still wait on its socket.
    if (_management >= 0)
        onManagementReadable();
    _childWatch.reset();
    _childPoll.reset();
    if (_pidfd >= 0)
        ::close(_pidfd);
    _pidfd = -1;
    // Cleared only after the socket was drained: while _pid is set, a close seen there does not
    // call down() itself, so the run ends once, here.
    _pid = -1;
    down(WIFEXITED(status) ? "OpenVPN exited with status " + std::to_string(WEXITSTATUS(status))
                           : "OpenVPN ended");
}

void OpenVpnTunnel::closeManagement()
{
    // As with the child's watch, the loop lets go of the descriptor before it is closed.
    _managementWatch.reset();
    if (_management >= 0)
        ::close(_management);
    _management = -1;
}

// Ends a run, whether its process exited or an attached socket closed. Afterwards start() is
// possible again.
void OpenVpnTunnel::down(const std::string& why)
{
    closeManagement();
    _connectRetry.reset();
    _stopDeadline.reset();
    _running = false;
    _token.clear();
    // A refused token is the more useful reason, so it takes precedence over why. If the start was
    // already answered, nothing is sent.
    finishStart(_authFailed ? Error{AuthenticationFailed, "the VPN server refused the access token"}
                            : Error{OtherError, why});
    for (auto& done : _stopDone)
        _loop.post([done] { done(std::nullopt); });
    _stopDone.clear();
    // Comes last, so a status callback that starts the tunnel again finds the old run fully
    // cleared.
    setTunnelStatus(Disconnected);
}

} // namespace Tivor::VpnClient
