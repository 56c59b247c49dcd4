// hx_vpnctl: plays either end of a VPN message port in tests. Ports live in
// $APP_DATAPATH/run/.
//
//   listen NAME [--reply ID:key=value[;key=value…]]… [--stall ID]… [--count N] [--raw]
//          [--quiet] [--echo PATH]
//     --quiet prints nothing per message; --echo also serves a bare SOCK_SEQPACKET socket at
//     PATH that sends every record back unchanged (the reference of the channel benchmark).
//   send NAME ID [key=value…] [--wait] [--timeout S]
//   play SCRIPT
//     plays the daemon from a JSON script:
//       {"exit": STATUS, "exitAfterMs": MS,  exit at start instead of serving
//        "greeting": STATE,                   the greeting sent to the service's port
//        "log": PATH,                         every request appended as one JSON line
//        "ignoreTerminate": BOOL,             request 9 does not end it
//        "requests": {"ID": {"reply": {k: v}, "notifications": [{"id": N, "data": {k: v}}]}}}
//     The notifications of a request go to the service's port after its reply.
//
// Exit: 0; 1 when listen or play cannot open its port or script; 10 + |result| on a failed
// send; 2 on usage.

#include "Tivor/MsgPort/MessagePort.h"
#include "Tivor/MsgPort/RunLoop.h"
#include "Tivor/VPN/Message.h"
#include "Tivor/VPN/MessageIDs.h"

#include <log4cplus/logger.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Tivor::VPN::Message;

int usage()
{
    std::cerr << "usage: hx_vpnctl listen NAME [--reply ID:k=v[;k=v]]... [--stall ID]... [--count N] [--raw]\n"
                 "       hx_vpnctl send NAME ID [k=v]... [--wait] [--timeout S]\n"
                 "       hx_vpnctl play SCRIPT\n";
    return 2;
}

// An unset and an empty APP_DATAPATH both give the default folder, so back() below never sees an
// empty string. The slash is added only when missing: "/data" and "/data/" both give "/data/run".
std::string runDir()
{
    const char* data = std::getenv("APP_DATAPATH");
    std::string folder = data != nullptr && *data != '\0' ? data : "/var/lib/halvex";
    if (folder.back() != '/')
        folder += '/';
    return folder + "run";
}

// The whole text must be one decimal number. stol stops at the first character it cannot use, so
// for "12x" used is 2 while the size is 3 and the result is false, though value already holds 12.
// Empty or overflowing text makes stol throw, which also gives false.
bool parseInt(const std::string& text, long& value)
{
    try {
        size_t used = 0;
        value = std::stol(text, &used, 10);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

// Splits at the first equals sign, so "a=b=c" gives the key "a" and the value "b=c". Text without
// one is refused and leaves the message as it was.
bool addPair(const std::string& pair, Message& message)
{
    const auto equals = pair.find('=');
    if (equals == std::string::npos)
        return false;
    message[pair.substr(0, equals)] = pair.substr(equals + 1);
    return true;
}

// Two lowercase digits per byte. The loop variable must stay unsigned: with a signed char, a byte
// above 0x7f would shift to a negative index.
std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// The ordered JSON type keeps "id" ahead of the body, and endl flushes, so a test reading through
// a pipe gets each line when it is printed.
void printLine(int32_t id, const nlohmann::json& body, const char* key)
{
    nlohmann::ordered_json line;
    line["id"] = id;
    line[key] = body;
    std::cout << line.dump() << std::endl;
}

// A bare SOCK_SEQPACKET socket that sends every record back as it came.
class EchoSocket {
public:
    // Each failure returns early and leaves _acceptor null, which is what ok() tests. The loop is
    // kept by reference and must outlive this object.
    EchoSocket(Tivor::MsgPort::RunLoop& loop, const std::string& path) : _loop(loop), _path(path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path needs room for its closing zero byte, so a path as long as sun_path is already
        // too long. Returning here keeps _listen at -1, and the destructor then leaves the file at
        // that path alone.
        if (path.size() >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // bind fails on a path that exists, such as a socket file left by a run that was killed.
        unlink(path.c_str());
        _listen = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (_listen < 0 || bind(_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            chmod(path.c_str(), 0600) != 0 || ::listen(_listen, 8) != 0)
            return;
        _acceptor = _loop.watchReadable(_listen, [this] { acceptOne(); });
    }
    ~EchoSocket()
    {
        // Each reader goes before its descriptor is closed, so no reader is left holding a number
        // that the system may hand out again. The same order holds for the acceptor and _listen
        // below.
        for (auto& [fd, reader] : _readers) {
            reader.reset();
            close(fd);
        }
        _readers.clear();
        _acceptor.reset();
        if (_listen >= 0) {
            close(_listen);
            unlink(_path.c_str());
        }
    }
    bool ok() const { return _acceptor != nullptr; }

private:
    void acceptOne()
    {
        const int fd = accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        _readers[fd] = _loop.watchReadable(fd, [this, fd] {
            char buffer[65536];
            // SOCK_SEQPACKET keeps record boundaries: one recv takes one record, and sending got
            // bytes back makes one record of the same length. A record must fit the buffer of
            // 65536 bytes.
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            // Zero, which is how a closed peer shows, and errors both fall through to dropping the
            // connection. MSG_NOSIGNAL turns a send to a vanished peer into an error instead of a
            // SIGPIPE that would end the tool.
            if (got > 0) {
                ::send(fd, buffer, static_cast<size_t>(got), MSG_NOSIGNAL);
                return;
            }
            _readers.erase(fd);
            close(fd);
        });
    }
    Tivor::MsgPort::RunLoop& _loop;
    std::string _path;
    int _listen = -1;
    std::unique_ptr<Tivor::MsgPort::RunLoop::Reader> _acceptor;
    // Keyed by the connection's descriptor. The map owns the readers but not the descriptors,
    // which need a close of their own wherever an entry goes.
    std::map<int, std::unique_ptr<Tivor::MsgPort::RunLoop::Reader>> _readers;
};

// All options are checked before the port is opened, so a usage error never leaves a port behind.
// After that only --count stops the loop from in here; without it the tool serves until it is
// ended from outside.
int listen(const std::vector<std::string>& args)
{
    if (args.empty())
        return usage();
    const std::string name = args[0];
    std::map<int32_t, std::string> replies;
    std::set<int32_t> stalled;
    // A negative count means no limit.
    long count = -1;
    bool raw = false;
    bool quiet = false;
    std::string echoPath;
    // An option with a value matches only if another argument follows it, so a trailing "--count"
    // falls through to the last branch and gives the usage.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--raw") {
            raw = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--echo" && i + 1 < args.size()) {
            echoPath = args[++i];
        } else if ((arg == "--reply" || arg == "--stall" || arg == "--count") && i + 1 < args.size()) {
            const std::string value = args[++i];
            long id = 0;
            if (arg == "--count") {
                // Zero is refused because the handler takes only a positive count as a limit.
                if (!parseInt(value, count) || count < 1)
                    return usage();
            } else if (arg == "--stall") {
                if (!parseInt(value, id))
                    return usage();
                stalled.insert(static_cast<int32_t>(id));
            } else {
                const auto colon = value.find(':');
                if (colon == std::string::npos || !parseInt(value.substr(0, colon), id))
                    return usage();
                Message reply;
                std::string rest = value.substr(colon + 1);
                size_t start = 0;
                // For "5:a=1;b=2" rest is "a=1;b=2": the first pass ends at 3 and sets start to 4,
                // the second finds no semicolon and leaves. With "5:" the loop is skipped and the
                // reply is an empty message. A trailing semicolon leaves an empty pair, which
                // addPair refuses.
                while (start <= rest.size() && !rest.empty()) {
                    const auto end = rest.find(';', start);
                    const std::string pair = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
                    if (!addPair(pair, reply))
                        return usage();
                    if (end == std::string::npos)
                        break;
                    start = end + 1;
                }
                std::string data;
                // Replies are serialized once, up front, so one that cannot be is a usage error at
                // start and not a failure in the middle of a test.
                if (!Tivor::VPN::serializeMessage(reply, data))
                    return usage();
                replies[static_cast<int32_t>(id)] = data;
            }
        } else {
            return usage();
        }
    }
    Tivor::MsgPort::RunLoop loop;
    long received = 0;
    std::string error;
    auto port = Tivor::MsgPort::LocalPort::open(
        runDir(), name, loop,
        [&](int32_t id, const std::string& data) -> std::optional<std::string> {
            // --quiet wins over --raw.
            if (quiet) {
            } else if (raw) {
                printLine(id, hex(data), "hex");
            } else {
                Message message;
                Tivor::VPN::parseMessage(data, message);
                printLine(id, nlohmann::json(message), "data");
            }
            // Every message counts, stalled ones included. With --count 3 the third one stops the
            // loop, yet the handler still runs on and returns its result.
            if (count > 0 && ++received >= count)
                loop.stop();
            // A stalled ID returns no value at all, unlike an ID without --reply, which returns an
            // empty string. --stall wins when both are given for one ID.
            if (stalled.count(id) != 0)
                return std::nullopt;
            auto found = replies.find(id);
            return found != replies.end() ? found->second : std::string();
        },
        &error);
    if (!port) {
        std::cerr << "hx_vpnctl: " << error << "\n";
        return 1;
    }
    // Declared after the loop, so it is destroyed first and its readers go while the loop still
    // exists.
    std::unique_ptr<EchoSocket> echo;
    if (!echoPath.empty()) {
        echo = std::make_unique<EchoSocket>(loop, echoPath);
        if (!echo->ok())
            return 1;
    }
    loop.run();
    return 0;
}

int send(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return usage();
    long id = 0;
    if (!parseInt(args[1], id))
        return usage();
    Message message;
    bool wait = false;
    double timeout = 2.0;
    // What is not a known option is taken as a pair. A trailing "--timeout" has no equals sign and
    // gives the usage, while "--timeout=5" would be sent as a pair with the key "--timeout".
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--wait") {
            wait = true;
        } else if (args[i] == "--timeout" && i + 1 < args.size()) {
            try {
                timeout = std::stod(args[++i]);
            } catch (const std::exception&) {
                return usage();
            }
        } else if (!addPair(args[i], message)) {
            return usage();
        }
    }
    std::string data;
    if (!Tivor::VPN::serializeMessage(message, data))
        return usage();
    auto port = Tivor::MsgPort::RemotePort::connect(runDir(), args[0]);
    // A port that cannot be reached exits with 13, as if send had returned a result of 3 in size.
    if (!port)
        return 10 + 3;
    std::string reply;
    const int result = port->send(static_cast<int32_t>(id), data, timeout, timeout, wait, &reply);
    // The sign is dropped because an exit status cannot be negative: a result of -2 exits with 12.
    if (result != 0)
        return 10 + std::abs(result);
    if (wait) {
        Message answer;
        Tivor::VPN::parseMessage(reply, answer);
        std::cout << nlohmann::json(answer).dump() << std::endl;
    }
    return 0;
}

// The daemon's side from a script: see the usage at the top.
int play(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return usage();
    nlohmann::json script;
    // A script that cannot be opened leaves the stream without input, so the parser throws for it
    // just as it does for bad JSON, and both end with 1.
    try {
        std::ifstream in(args[0]);
        script = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        std::cerr << "hx_vpnctl: " << e.what() << "\n";
        return 1;
    }
    // "exit" wins over the rest of the script: no port is opened, nothing is logged and no
    // greeting is sent.
    if (script.contains("exit")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(script.value("exitAfterMs", 0)));
        return script["exit"].get<int>();
    }
    const std::string logPath = script.value("log", std::string());
    const bool ignoreTerminate = script.value("ignoreTerminate", false);
    const nlohmann::json requests = script.value("requests", nlohmann::json::object());
    // Message values are text. A JSON string is taken as it is, since dump would add quotes; other
    // values become their JSON text, so true gives "true" and 5 gives "5".
    auto toMessage = [](const nlohmann::json& object) {
        Message message;
        for (const auto& [key, value] : object.items())
            message[key] = value.is_string() ? value.get<std::string>() : value.dump();
        return message;
    };
    // Connects anew for each notification. If the service's port is not there the notification is
    // dropped without a word, and no answer is waited for.
    auto notify = [](int32_t id, const Message& message) {
        std::string data;
        if (!Tivor::VPN::serializeMessage(message, data))
            return;
        if (auto service = Tivor::MsgPort::RemotePort::connect(runDir(), Tivor::VPN::ServicePortName))
            service->send(id, data, 2.0, 2.0, false, nullptr);
    };

    Tivor::MsgPort::RunLoop loop;
    // Owns the timers that send notifications. They must outlive the handler call that starts
    // them, and they are kept until play returns.
    std::vector<std::unique_ptr<Tivor::MsgPort::RunLoop::Timer>> pending;
    std::string error;
    auto port = Tivor::MsgPort::LocalPort::open(
        runDir(), Tivor::VPN::DaemonPortName, loop,
        [&](int32_t id, const std::string& data) -> std::optional<std::string> {
            Message message;
            Tivor::VPN::parseMessage(data, message);
            if (!logPath.empty()) {
                nlohmann::ordered_json line;
                line["id"] = id;
                line["data"] = nlohmann::json(message);
                // The file is opened and closed for each request, so a test can read complete
                // lines while the tool is still running.
                std::ofstream(logPath, std::ios::app) << line.dump() << std::endl;
            }
            // The handler goes on after the stop, so a terminate request still gets its scripted
            // reply value.
            if (id == Tivor::VPN::DaemonVPNTerminate && !ignoreTerminate)
                loop.stop();
            // JSON object keys are strings, so request 9 is looked up as "9". A request the script
            // does not list gets an empty reply.
            const auto found = requests.find(std::to_string(id));
            if (found == requests.end())
                return std::string();
            std::vector<std::pair<int32_t, Message>> notifications;
            for (const auto& notification : found->value("notifications", nlohmann::json::array()))
                notifications.emplace_back(notification.value("id", 0),
                                           toMessage(notification.value("data", nlohmann::json::object())));
            // The timer lets the handler return its reply before the loop runs the callback, which
            // puts the notifications after the reply. The list is captured by value because the
            // handler's locals are gone by then.
            if (!notifications.empty())
                pending.push_back(loop.startTimer(0.0, 0.0, [notify, notifications] {
                    for (const auto& [ntf, body] : notifications)
                        notify(ntf, body);
                }));
            std::string reply;
            Tivor::VPN::serializeMessage(toMessage(found->value("reply", nlohmann::json::object())), reply);
            return reply;
        },
        &error);
    if (!port) {
        std::cerr << "hx_vpnctl: " << error << "\n";
        return 1;
    }
    // Sent only once the daemon's port is open, so a service that reacts to the greeting at once
    // finds the port there.
    if (script.contains("greeting"))
        notify(Tivor::VPN::DaemonGreetingNtf, {{"State", script["greeting"].get<std::string>()}});
    loop.run();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The protocol's log lines are for the service's log; a test tool prints only its results.
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return usage();
    const std::string command = args[0];
    // With the command removed, args[0] is the NAME or SCRIPT that the functions above expect.
    args.erase(args.begin());
    if (command == "listen")
        return listen(args);
    if (command == "send")
        return send(args);
    if (command == "play")
        return play(args);
    return usage();
}
