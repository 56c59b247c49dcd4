// hx_api_probe: a test tool that speaks to the service API broker like a client does.
//
//   hx_api_probe [common options] call SERVICE OPERATION [--id N] [--data HEX | --data-file FILE|-] [--raw]
//   hx_api_probe [common options] listen [--filter TYPE[:SUBTYPE]]... [--count N]
//
// Common options: --endpoint E, --keys DIR, --client-cert FILE, --identity ID, --timeout S.
// Exit status: 0 when the answer (or N notifications) arrived, 3 on time-out, 2 on bad usage
// or unreadable keys, 1 when the filter could not be set.
#include "hx/test/ApiTestClient.h"

#include <Tivor/Base/AppDataPath.h>
#include <hx/Proto/ProtoChecked.h>
#include <service_api/service_api.pb.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;
using Tivor::ServiceAPI::MsgFilterList;
using Tivor::ServiceAPI::ServiceAPIClientMsg;
using Tivor::ServiceAPI::ServiceAPIServerMsg;

constexpr int ExitTimeout = 3;
constexpr int ExitUsage = 2;
constexpr int ExitFilterFailed = 1;

// Thrown by the parsing helpers and caught in main, which prints the text with the usage lines. It
// does not derive from std::exception, so parseNumber's own catch would not take it.
struct UsageError {
    std::string text;
};

// The loop variable is unsigned so that bytes from 0x80 up shift to an index of 8 to 15 and not to
// a negative one. The byte 0xA5 becomes "a5".
std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 0xf];
    }
    return hex;
}

// Blanks, newlines and colons are dropped before the digits are paired, so "0a:FF" and "0a ff"
// both give the bytes 10 and 255. An empty text gives an empty result, which still counts as data
// that was given.
std::string fromHex(const std::string& hex)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string clean;
    for (char c : hex) {
        if (c != ' ' && c != '\n' && c != ':') {
            clean += c;
        }
    }
    // Checked before the loop, which reads two digits at a time and would run past the end with an
    // odd count.
    if (clean.size() % 2 != 0) {
        throw UsageError{"--data needs an even number of hex digits"};
    }
    std::string bytes;
    for (std::size_t i = 0; i < clean.size(); i += 2) {
        const int high = nibble(clean[i]);
        const int low = nibble(clean[i + 1]);
        if (high < 0 || low < 0) {
            throw UsageError{"--data holds a character that is not a hex digit"};
        }
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::string readAll(const std::string& path)
{
    // A single dash stands for standard input. The content is taken as raw bytes and not as hex,
    // unlike the value of --data.
    if (path == "-") {
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw UsageError{"cannot read " + path};
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// stoi stops quietly at the first character it cannot use, so the used length is compared with the
// whole text: "12x" uses 2 of 3 characters and is refused. Its exceptions for no digits or an
// overflow end in the same message.
int parseNumber(const std::string& text, const std::string& option)
{
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used == text.size()) {
            return value;
        }
    } catch (const std::exception&) {
    }
    throw UsageError{option + " needs a number, not \"" + text + "\""};
}

struct Options {
    std::string endpoint;
    std::string keys;
    // Where the keys folder came from, for the message when it holds no keys.
    bool keysGiven = false;
    std::string clientCert;
    std::string identity;
    int timeoutSeconds = 5;
    std::string command;
    std::vector<std::string> positional;
    int id = 1;
    // Unset and empty differ: unset leaves the request's data field out, while empty sets it to no
    // bytes.
    std::optional<std::string> data;
    bool raw = false;
    std::vector<std::string> filters;
    int count = 1;
};

// Defaults are filled in first, options then overwrite them, and the checks that depend on the
// command come last. Options may therefore stand before or after the command, and a repeated
// option keeps its last value, except --filter, which collects.
Options parse(int argc, char** argv)
{
    Options options;
    const char* envEndpoint = std::getenv("HX_SERVICE_API_ENDPOINT");
    // An empty environment variable counts as unset.
    options.endpoint = envEndpoint != nullptr && *envEndpoint != '\0' ? envEndpoint : "tcp://127.0.0.1:4575";
    options.keys = Tivor::AppDataPath::GetAppDataPath().toString() + "etc/keys";
    // The pid keeps probes running side by side on one machine from sharing a default identity.
    options.identity = "hx-api-probe-" + std::to_string(getpid());

    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Bound to the option before value() moves the index on, so the messages below still name
        // the option and not its value.
        const std::string& arg = args[i];
        // Takes the next argument whatever it looks like, so "--keys --raw" makes "--raw" the
        // folder. Advancing i here keeps the loop from reading the value again as an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) {
                throw UsageError{arg + " needs a value"};
            }
            return args[++i];
        };
        if (arg == "--endpoint") {
            options.endpoint = value();
        } else if (arg == "--keys") {
            options.keys = value();
            options.keysGiven = true;
        } else if (arg == "--client-cert") {
            options.clientCert = value();
        } else if (arg == "--identity") {
            options.identity = value();
        } else if (arg == "--timeout") {
            options.timeoutSeconds = parseNumber(value(), arg);
        } else if (arg == "--id") {
            options.id = parseNumber(value(), arg);
        } else if (arg == "--data") {
            options.data = fromHex(value());
        } else if (arg == "--data-file") {
            options.data = readAll(value());
        } else if (arg == "--raw") {
            options.raw = true;
        } else if (arg == "--filter") {
            options.filters.push_back(value());
        } else if (arg == "--count") {
            options.count = parseNumber(value(), arg);
        } else if (arg.rfind("--", 0) == 0) {
            // Must come after all known options. Only a leading double dash is caught, so a word
            // with a single dash passes as the command or a positional argument.
            throw UsageError{"unknown option " + arg};
        } else if (options.command.empty()) {
            options.command = arg;
        } else {
            options.positional.push_back(arg);
        }
    }
    if (options.command == "call") {
        if (options.positional.size() != 2) {
            throw UsageError{"call needs SERVICE and OPERATION"};
        }
    } else if (options.command == "listen") {
        if (!options.positional.empty()) {
            throw UsageError{"listen takes no arguments besides its options"};
        }
        if (options.count < 1) {
            throw UsageError{"--count needs a positive number"};
        }
    } else {
        throw UsageError{"give a command: call or listen"};
    }
    // Zero is allowed, but then the deadline has passed at the first read: a request is still sent
    // and the run ends as a time-out.
    if (options.timeoutSeconds < 0) {
        throw UsageError{"--timeout needs a number of seconds"};
    }
    return options;
}

// Pairs the client with one deadline for the whole run. call() and next() draw on the same
// remaining time, so a slow filter confirmation shortens the wait for notifications.
class Probe {
public:
    Probe(const Options& options, hx::test::ApiTestClient::Options clientOptions)
        : _client(clientOptions),
          _deadline(steady_clock::now() + seconds(options.timeoutSeconds))
    {
    }

    // The answer to the request with this Id, or nothing when the time ran out.
    std::optional<ServiceAPIServerMsg> call(const std::string& service, const std::string& operation, int id,
                                            const std::optional<std::string>& data)
    {
        ServiceAPIClientMsg request;
        request.set_service(service);
        request.set_operation(operation);
        request.set_id(id);
        if (data) {
            request.set_data(*data);
        }
        std::string bytes;
        Tivor::Proto::serializeChecked(request, bytes);
        _client.send(bytes);
        // Messages that do not match, notifications included, are read and dropped here. An answer
        // that carries an error still matches, so callers have to look at has_error themselves.
        while (std::optional<ServiceAPIServerMsg> msg = next()) {
            if (msg->has_response() && msg->response().id() == id) {
                return msg;
            }
        }
        return std::nullopt;
    }

    // The next message that parses, or nothing once the deadline has passed or the client
    // delivered nothing. Unreadable messages are reported and skipped without extending the time.
    std::optional<ServiceAPIServerMsg> next()
    {
        while (true) {
            // Recomputed on each round, so skipped messages use up the same allowance. The cast
            // cuts off fractions: 0.4 ms left becomes 0 and ends the wait.
            const auto left = duration_cast<milliseconds>(_deadline - steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            std::optional<std::string> bytes = _client.receive(left);
            if (!bytes) {
                return std::nullopt;
            }
            ServiceAPIServerMsg msg;
            if (msg.ParseFromString(*bytes)) {
                return msg;
            }
            std::cerr << "hx_api_probe: skipped an unreadable message: " << toHex(*bytes) << "\n";
        }
    }

private:
    // Declared before the deadline and so initialised first, which means the time spent building
    // the client is not taken from the timeout.
    hx::test::ApiTestClient _client;
    steady_clock::time_point _deadline;
};

// An answer with an error still returns 0, because the status tells only whether an answer came.
// Scripts have to read the error line.
int runCall(Probe& probe, const Options& options)
{
    const std::optional<ServiceAPIServerMsg> answer =
        probe.call(options.positional[0], options.positional[1], options.id, options.data);
    if (!answer) {
        std::cerr << "hx_api_probe: no answer within " << options.timeoutSeconds << " s\n";
        return ExitTimeout;
    }
    const auto& response = answer->response();
    // Raw mode writes the result bytes unchanged and without a newline, so they can be piped on;
    // the error goes to stderr to stay out of them.
    if (options.raw) {
        if (response.has_error()) {
            std::cerr << "error=" << response.error() << "\n";
        }
        std::cout << response.result();
        return 0;
    }
    std::cout << "id=" << response.id() << "\n";
    if (response.has_error()) {
        std::cout << "error=" << response.error() << "\n";
    }
    if (response.has_result()) {
        std::cout << "result=" << toHex(response.result()) << "\n";
    }
    return 0;
}

// Sets the filter first when one was asked for, then prints notifications until the count is
// reached. Without --filter no request is sent and the loop just reads what arrives.
int runListen(Probe& probe, const Options& options)
{
    if (!options.filters.empty()) {
        MsgFilterList filters;
        filters.set_action(MsgFilterList::FILTER_ACTION_SET);
        for (const std::string& text : options.filters) {
            auto* filter = filters.add_filters();
            // Only the first colon splits: "a:b:c" gives type "a" and subtype "b:c". Without a
            // colon substr takes the whole text and the subtype stays unset, whereas "a:" sets an
            // empty one.
            const std::size_t colon = text.find(':');
            filter->set_type(text.substr(0, colon));
            if (colon != std::string::npos) {
                filter->set_subtype(text.substr(colon + 1));
            }
        }
        // The filter list is serialised on its own and travels as opaque bytes in the request's
        // data field.
        std::string data;
        Tivor::Proto::serializeChecked(filters, data);
        // Notifications that arrive before the confirmation are discarded by call() and do not
        // count.
        const std::optional<ServiceAPIServerMsg> answer = probe.call("Notification", "setNtfFilter", 1, data);
        if (!answer) {
            std::cerr << "hx_api_probe: the filter was not confirmed within " << options.timeoutSeconds << " s\n";
            return ExitTimeout;
        }
        if (answer->response().has_error()) {
            std::cerr << "hx_api_probe: setting the filter failed: " << answer->response().error() << "\n";
            return ExitFilterFailed;
        }
        // Callers wait for this before they make the notifications happen.
        std::cerr << "hx_api_probe: filter set" << std::endl;
    }
    int received = 0;
    while (received < options.count) {
        const std::optional<ServiceAPIServerMsg> msg = probe.next();
        if (!msg) {
            std::cerr << "hx_api_probe: " << received << " of " << options.count << " notifications within "
                      << options.timeoutSeconds << " s\n";
            return ExitTimeout;
        }
        // Late responses are passed over without being counted.
        if (!msg->has_notification()) {
            continue;
        }
        const auto& ntf = msg->notification();
        std::cout << "ntf type=" << ntf.type();
        if (ntf.has_subtype()) {
            std::cout << " subtype=" << ntf.subtype();
        }
        if (ntf.has_source()) {
            std::cout << " source=" << ntf.source();
        }
        // Flushed at each line so that a reader on a pipe sees a notification when it arrives, not
        // when the probe ends.
        std::cout << " data=" << toHex(ntf.data()) << std::endl;
        ++received;
    }
    return 0;
}

} // namespace

// Parses the options, loads both keys, and only then builds the client, so a usage or key problem
// is reported without touching the endpoint.
int main(int argc, char** argv)
{
    Options options;
    try {
        options = parse(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "hx_api_probe: " << e.text << "\n"
                  << "usage: hx_api_probe [--endpoint E] [--keys DIR] [--client-cert FILE] [--identity ID]"
                     " [--timeout S]\n"
                     "         call SERVICE OPERATION [--id N] [--data HEX | --data-file FILE|-] [--raw]\n"
                     "       | listen [--filter TYPE[:SUBTYPE]]... [--count N]\n";
        return ExitUsage;
    }

    // Without --keys the folder follows the data folder, and a user who switches protection
    // from a shell most likely has APP_DATAPATH unset or pointing elsewhere.
    const std::string keysOrigin =
        options.keysGiven ? " (the folder given with --keys)"
                          : " (the keys of the data folder " + Tivor::AppDataPath::GetAppDataPath().toString() +
                                "; set APP_DATAPATH to the installation's data folder, or give --keys DIR)";
    const std::string serverCert = options.keys + "/server.key";
    // Only the client's file can be replaced on its own; the server's key is always looked up in
    // the keys folder.
    const std::string clientCert = options.clientCert.empty() ? options.keys + "/hx_cmd.key_secret" : options.clientCert;
    const std::optional<hx::test::CurveKeys> server = hx::test::loadCertificateKeys(serverCert);
    if (!server) {
        std::cerr << "hx_api_probe: cannot read the server's public key from " << serverCert << keysOrigin << "\n";
        return ExitUsage;
    }
    const std::optional<hx::test::CurveKeys> client = hx::test::loadCertificateKeys(clientCert);
    // A file that holds just a public key loads but leaves the secret part empty, and the client
    // needs both halves.
    if (!client || client->secretKey.empty()) {
        std::cerr << "hx_api_probe: cannot read a client key pair from " << clientCert
                  << (options.clientCert.empty() ? keysOrigin : std::string(" (the file given with --client-cert)"))
                  << "\n";
        return ExitUsage;
    }

    hx::test::ApiTestClient::Options clientOptions;
    clientOptions.endpoint = options.endpoint;
    clientOptions.identity = options.identity;
    clientOptions.serverPublicKey = server->publicKey;
    clientOptions.clientKeys = *client;
    // Exceptions from building the client, sending or receiving end here with the same status as
    // bad usage; a time-out is not an exception and keeps its own status.
    try {
        Probe probe(options, clientOptions);
        return options.command == "call" ? runCall(probe, options) : runListen(probe, options);
    } catch (const std::exception& e) {
        std::cerr << "hx_api_probe: " << e.what() << "\n";
        return ExitUsage;
    }
}
