// hx_kctl_peer: the kernel side of the control channel, played for tests over hx_kctl's daemon
// half. It listens on <run-dir>/halvex.kctl, takes one root client, prints what the client
// sends one line at a time, and sends what stdin asks for. Never installed.
//
//   hx_kctl_peer --run-dir DIR [--listen-as UID]
//
// stdin: event ID TYPE UID PID PPID PGID TIMEOUT FLAGS PATH [SECOND [OWNER [FOURTH]]]
//        raw HEX | register | depart | close | hold | release | quit
//
// hold stops reading the client (its records queue up until the socket is full) until release.

#include "Tivor/Kctl/DaemonSide.h"
#include "Tivor/Kctl/Records.h"
#include "Tivor/Kctl/UnixPath.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace Tivor::Kctl;

// Ends with std::endl rather than "\n" so that each line is flushed: a test reading this output
// while the program runs would otherwise wait for a full buffer.
void say(const std::string& line)
{
    std::cout << line << std::endl;
}

std::string hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out.push_back(digits[(static_cast<unsigned char>(c) >> 4) & 0xF]);
        out.push_back(digits[static_cast<unsigned char>(c) & 0xF]);
    }
    return out;
}

// Decodes pairs of hex digits, so "0aff" gives the two bytes 0x0a and 0xff. An odd count or a pair
// that doesn't parse returns false, and out may then hold the bytes decoded before it. Empty text
// succeeds with empty output.
bool unhex(const std::string& text, std::string& out)
{
    if (text.size() % 2 != 0)
        return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        // Both characters must have been consumed: for "1g" strtol stops after the "1", and the
        // pair is refused.
        if (end != pair.c_str() + 2)
            return false;
        out.push_back(static_cast<char>(value));
    }
    return true;
}

// Base 0 lets the commands use decimal, 0x hex or octal with a leading 0: "16", "0x10" and "020"
// all give 16. On failure value keeps what it held.
bool number(const std::string& text, uint32_t& value)
{
    char* end = nullptr;
    // strtoul sets errno on overflow but doesn't clear it on success, so an older error would make
    // a good number fail.
    errno = 0;
    const unsigned long parsed = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || errno != 0 || parsed > 0xFFFFFFFFul)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

std::string hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08x", value);
    return text;
}

// Prints one received packet as one line. A known tag counts only together with the length its
// record needs; whatever fits no branch falls through to the last one and is printed whole in hex.
void describe(std::string_view packet)
{
    // Reading the tag from fewer than TagSize bytes would run past the end of the packet.
    if (packet.size() < TagSize) {
        say("bad short " + hex(packet));
        return;
    }
    const uint32_t tag = getU32(packet.data());
    const std::string_view body = packet.substr(TagSize);
    if (tag == static_cast<uint32_t>(Tag::Configuration) && body.size() >= ConfigHeaderSize &&
        getU32(body.data() + 4) == body.size() - ConfigHeaderSize) {
        // The header's second word was found equal to the number of bytes after the header: with 5
        // bytes of data it must read 5. The first word is printed as it came, and "-" stands for
        // empty data so the line keeps its number of words.
        const std::string_view data = body.substr(ConfigHeaderSize);
        say("config " + hex8(getU32(body.data())) + " len=" + std::to_string(data.size()) + " " +
            (data.empty() ? std::string("-") : hex(data)));
    } else if (tag == static_cast<uint32_t>(Tag::Answer) && body.size() == AnswerSize) {
        const auto answer = decodeAnswer(body);
        say("answer " + hex8(answer->id) + " action=" + std::to_string(answer->action) +
            " value=" + std::to_string(answer->value));
    } else if (const auto analysing = decodeStillAnalysing(body);
               analysing && tag == static_cast<uint32_t>(Tag::StillAnalysing)) {
        say("analysing " + hex8(analysing->id));
    } else {
        // Tags 1 to 3 are reported as having a wrong length, any other value as a bad tag.
        say(std::string(tag >= 1 && tag <= 3 ? "bad length " : "bad tag ") + hex(packet));
    }
}

// The event's words in wire order and its texts; "-" stands for "(null)".
bool eventPacket(std::istringstream& words, std::string& packet)
{
    packet.clear();
    for (int i = 0; i < 8; ++i) {
        std::string text;
        uint32_t value = 0;
        if (!(words >> text) || !number(text, value))
            return false;
        putU32(packet, value);
    }
    std::string text;
    // The path is the one text that must be given. Words are split at whitespace, so no text can
    // contain a space.
    if (!(words >> text))
        return false;
    std::vector<std::string> texts{text};
    while (texts.size() < 4 && words >> text)
        texts.push_back(text);
    // Three texts are always sent, the fourth only when given: "/tmp/a" alone becomes "/tmp/a",
    // "(null)", "(null)", each ended by a NUL.
    while (texts.size() < 3)
        texts.push_back("-");
    for (const auto& t : texts) {
        packet.append(t == "-" ? std::string(NullText) : t);
        packet.push_back('\0');
    }
    return true;
}

// The event is posted through the run folder, not over the client's connection, so it works with
// no client connected. A failure is printed and the program goes on.
void registerControl(const std::string& runDir)
{
    if (postKernelEvent(runDir, controlRegisteredEvent()))
        say("registered");
    else
        say(std::string("register-failed ") + std::strerror(errno));
}

int usage()
{
    std::cerr << "usage: hx_kctl_peer --run-dir DIR [--listen-as UID]\n";
    return 2;
}

} // namespace

// A single thread serves stdin, the listening socket and at most one client from one poll loop.
// Returns 0 on "quit" or end of input, 1 when listening or polling fails, 2 on wrong arguments.
int main(int argc, char** argv)
{
    std::string runDir;
    long listenAs = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--run-dir" && i + 1 < argc) {
            runDir = argv[++i];
        } else if (arg == "--listen-as" && i + 1 < argc) {
            uint32_t uid = 0;
            if (!number(argv[++i], uid))
                return usage();
            listenAs = uid;
        } else {
            return usage();
        }
    }
    if (runDir.empty())
        return usage();

    ControlListener listener;
    // Hands listen() 0 or an errno value. The group ids change first, because a process that has
    // given up root may no longer change them.
    const auto dropUid = [listenAs]() -> int {
        if (listenAs < 0)
            return 0;
        const auto uid = static_cast<uid_t>(listenAs);
        return ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0 ? 0 : errno;
    };
    if (const int error = listener.listen(runDir, ControlSocketName, dropUid); error != 0) {
        std::cerr << "cannot listen: " << std::strerror(error) << "\n";
        return 1;
    }
    say("listening " + runDir + "/" + ControlSocketName);
    // Comes after listen(), so a daemon that reacts to the event finds the socket already there.
    registerControl(runDir);

    int client = -1;
    bool holding = false;
    std::string line;
    std::string pending;
    // Room for the largest packet with its tag and configuration header; a record cut short by
    // recv would be reported as a bad length.
    std::vector<char> buffer(MaxPacket + TagSize + ConfigHeaderSize);
    for (;;) {
        // The client stands last so that a count of 2 leaves it out while holding or when there is
        // none. During a hold its disconnection goes unnoticed too.
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {listener.fd(), POLLIN, 0}, {client, POLLIN, 0}};
        if (::poll(fds, client >= 0 && !holding ? 3 : 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fds[1].revents & POLLIN) {
            uid_t uid = 0;
            pid_t pid = 0;
            const int fd = listener.accept(uid, pid);
            if (fd >= 0) {
                if (client >= 0) {
                    say("refused second client pid=" + std::to_string(pid));
                    ::close(fd);
                } else if (uid != 0) {
                    say("refused uid=" + std::to_string(uid) + " pid=" + std::to_string(pid));
                    ::close(fd);
                } else {
                    // This round's fds[2] was filled before the new client existed, so its first
                    // record is read after the next poll.
                    client = fd;
                    say("connected uid=" + std::to_string(uid) + " pid=" + std::to_string(pid));
                }
            }
        }
        if (client >= 0 && !holding && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::recv(client, buffer.data(), buffer.size(), MSG_DONTWAIT);
            // EAGAIN and EINTR mean only that nothing was read this time, and the client is kept.
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                ::close(client);
                client = -1;
                say("disconnected");
            } else if (got > 0) {
                describe(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            // Read by hand: a stream's own buffer would hide lines from poll.
            char chunk[4096];
            const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof(chunk));
            if (got == 0)
                return 0;
            if (got > 0)
                pending.append(chunk, static_cast<std::size_t>(got));
        }
        // One read may bring several lines or part of one: "hold\nrel" runs hold and keeps "rel"
        // until the rest arrives.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            std::istringstream words(line);
            std::string command;
            words >> command;
            if (command == "quit") {
                return 0;
            } else if (command == "event" || command == "raw") {
                std::string packet;
                std::string text;
                // "raw" sends its bytes unchecked, so a test can also send malformed records.
                const bool ok = command == "event" ? eventPacket(words, packet) : (words >> text) && unhex(text, packet);
                if (!ok)
                    std::cerr << "bad command: " << line << "\n";
                else if (client < 0 || !sendRecord(client, packet))
                    std::cerr << "not sent: " << line << "\n";
            } else if (command == "register") {
                registerControl(runDir);
            } else if (command == "depart") {
                if (!postKernelEvent(runDir, stopEvent()))
                    std::cerr << "departure not sent: " << std::strerror(errno) << "\n";
            } else if (command == "hold") {
                holding = true;
                say("holding");
            } else if (command == "release") {
                holding = false;
            } else if (command == "close") {
                if (client >= 0)
                    ::close(client);
                // No "disconnected" is printed for this close. A hold stays in force, so the next
                // client isn't read until "release".
                client = -1;
            } else if (!command.empty()) {
                std::cerr << "unknown command: " << line << "\n";
            }
        }
    }
}
