// hx_acl_probe: an ACL helper's end of the ACL channel from the shell, for tests.
//
//   hx_acl_probe [--identity ID] [--wait-ms N] [--endpoint E] [--listen] STEP...
//   STEP: init | request ID PROTO URI SNI CN [UID PID] | log TEXT | raw HEX
//
// Sends the steps in order, then prints one line per message received:
//   settings timeout=<n> default=<ACTION> pids=[...] uids=[...] redirect=<uri>
//   response id=<n> action=<ACTION> redirect=<uri>
// It ends once every init has its settings and every request its response, or after
// --wait-ms (default 5000) without them; with --listen it always waits that long.
// Exit status 0, 1 when the wait ran out first, 2 for bad arguments.

#include "AclTestClient.h"

#include "Tivor/Base/AppDataPath.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Tivor::ACLHelper;
using Clock = std::chrono::steady_clock;

[[noreturn]] void usage(const std::string& why)
{
    std::cerr << "hx_acl_probe: " << why << "\n"
              << "usage: hx_acl_probe [--identity ID] [--wait-ms N] [--endpoint E] [--listen] STEP...\n"
              << "  STEP: init | request ID PROTO URI SNI CN [UID PID] | log TEXT | raw HEX\n";
    std::exit(2);
}

bool isNumber(const std::string& text)
{
    if (text.empty())
        return false;
    size_t used = 0;
    try {
        (void)std::stol(text, &used);
    } catch (const std::exception&) {
        return false;
    }
    return used == text.size();
}

int32_t number(const std::string& text)
{
    if (!isNumber(text))
        usage("not a number: " + text);
    return static_cast<int32_t>(std::stol(text));
}

std::string bytesOfHex(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        usage("odd hex digits: " + hex);
    std::string bytes;
    for (size_t at = 0; at < hex.size(); at += 2) {
        const std::string pair = hex.substr(at, 2);
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            usage("not hex: " + hex);
        bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
    }
    return bytes;
}

void print(const IPCMessage& message)
{
    if (message.type() == IPCMessage::SETTINGS) {
        const ACLWorkerSettings& settings = static_cast<const IPCSettings&>(message).settings();
        std::cout << "settings timeout=" << settings.timeout << " default=" << settings.defaultAction
                  << " pids=" << settings.pidWhitelist << " uids=" << settings.uidWhitelist
                  << " redirect=" << settings.redirectURI << std::endl;
    } else if (message.type() == IPCMessage::RESPONSE) {
        const auto& response = static_cast<const IPCResponse&>(message);
        std::cout << "response id=" << response.exchangeID() << " action=" << response.action()
                  << " redirect=" << response.redirectURI() << std::endl;
    } else {
        std::cout << "message type=" << message.type() << std::endl;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string identity;
    std::string endpoint;
    long waitMs = 5000;
    bool listen = false;
    size_t at = 0;
    for (; at < args.size() && args[at].rfind("--", 0) == 0; ++at) {
        const std::string& option = args[at];
        if (option == "--listen") {
            listen = true;
            continue;
        }
        if (at + 1 >= args.size())
            usage("missing value of " + option);
        const std::string& value = args[++at];
        if (option == "--identity")
            identity = value;
        else if (option == "--endpoint")
            endpoint = value;
        else if (option == "--wait-ms")
            waitMs = number(value);
        else
            usage("unknown option " + option);
    }
    if (endpoint.empty())
        endpoint = Tivor::aclChannelEndpoint();

    try {
        Tivor::Testing::AclTestClient client(endpoint, identity);
        size_t settingsWanted = 0;
        size_t responsesWanted = 0;
        while (at < args.size()) {
            const std::string step = args[at++];
            const auto take = [&](const char* what) -> std::string {
                if (at >= args.size())
                    usage(std::string("step ") + step + " lacks " + what);
                return args[at++];
            };
            if (step == "init") {
                client.sendInit();
                ++settingsWanted;
            } else if (step == "request") {
                const int32_t id = number(take("ID"));
                const int32_t protocol = number(take("PROTO"));
                const std::string uri = take("URI");
                const std::string sni = take("SNI");
                const std::string cn = take("CN");
                int32_t uid = -1;
                int32_t pid = -1;
                if (at + 1 < args.size() && isNumber(args[at]) && isNumber(args[at + 1])) {
                    uid = number(args[at++]);
                    pid = number(args[at++]);
                }
                client.sendRequest(id, Tivor::Testing::aclRequest(protocol, uri, sni, cn, uid, pid));
                ++responsesWanted;
            } else if (step == "log") {
                client.sendLog(take("TEXT"));
            } else if (step == "raw") {
                client.sendRaw(bytesOfHex(take("HEX")));
            } else {
                usage("unknown step " + step);
            }
        }
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        size_t settingsSeen = 0;
        size_t responsesSeen = 0;
        while (listen || settingsSeen < settingsWanted || responsesSeen < responsesWanted) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return listen ? 0 : 1;
            const auto message = client.receive(left);
            if (!message)
                continue;
            print(*message);
            settingsSeen += message->type() == IPCMessage::SETTINGS ? 1 : 0;
            responsesSeen += message->type() == IPCMessage::RESPONSE ? 1 : 0;
        }
    } catch (const std::exception& error) {
        std::cerr << "hx_acl_probe: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
