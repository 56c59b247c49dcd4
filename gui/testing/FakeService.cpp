/*
 * Runs hx_fake_service as a child process and talks to it over three channels: a FIFO as its
 * standard input for commands, its standard output for the endpoint it listens on, and a record
 * file of the requests it received. The constructor has to prepare keys, script and FIFO before
 * launch() starts the child. A restart goes through launch() too, with the endpoint the first
 * start left behind. Requests are found by reading the record file afresh on each look.
 */
#include "FakeService.h"

#include <Tivor/ServiceAPIClient/ClientKeys.h>
#include <Tivor/ServiceAPIClient/Request.h>

#include <Poco/JSON/Parser.h>

#include <csignal>
#include <random>
#include <fcntl.h>
#include <grp.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Tivor::Gui::Testing {

using namespace std::chrono_literals;

namespace {

// The name goes to hx_api_keygen's --group option; a group id without an entry in the group
// database falls back to "root".
std::string ownGroup()
{
    const struct group* entry = getgrgid(getegid());
    return entry != nullptr ? entry->gr_name : "root";
}

} // namespace

FakeService::FakeService(const std::string& routes, const std::string& config)
{
    hx::test::makeDataFolder(_dir / "data");
    const hx::test::ChildResult keygen = hx::test::runChild(
        {hx::test::programPath("hx_api_keygen"), _dir / "data/etc/keys", "--group", ownGroup()});
    if (keygen.exitCode != 0) {
        throw std::runtime_error("hx_api_keygen failed: " + keygen.err);
    }
    // Both texts are pasted in as raw JSON members, so callers must pass them already quoted and
    // joined by commas.
    hx::test::writeFile(_dir / "script.json", "{\"config\": {" + config + "}, \"routes\": {" + routes + "}}");
    // The commands go through a FIFO that we hold open for writing first, so that neither
    // side's open waits for the other.
    const std::string fifo = _dir / "commands";
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo failed");
    }
    // On Linux a FIFO opened for reading and writing opens at once without a peer. While this
    // descriptor stays open the child sees no end of file between two commands, and O_CLOEXEC
    // keeps it out of the programs started later.
    _commands = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    launch({});
}

// A port of its own below the kernel's ephemeral range. While the fake is stopped, a client
// retrying an ephemeral port can be handed that very port as its own source port and connect
// to itself, which reads as a connected service and keeps the fake from binding again.
std::string FakeService::ownEndpoint()
{
    // Seeded once per process, so further calls go on in one sequence. The port drawn may be in
    // use; launch() then draws another.
    static std::mt19937 random(std::random_device {}());
    return "tcp://127.0.0.1:" + std::to_string(std::uniform_int_distribution<int>(20000, 32000)(random));
}

// With an empty argument each attempt draws a new port; with an endpoint given, the same one is
// tried until it binds. The 20 s limit covers all attempts together.
void FakeService::launch(const std::string& again)
{
    hx::test::ChildOptions options;
    options.stdinPath = _dir / "commands";
    // A port just given up by a killed fake may take a moment to bind again.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (true) {
        const std::string endpoint = again.empty() ? ownEndpoint() : again;
        _child = std::make_unique<hx::test::ChildProcess>(
            std::vector<std::string>{hx::test::programPath("hx_fake_service"), "--endpoint", endpoint, "--keys",
                                     keysDir(), "--script", _dir / "script.json", "--record", _dir / "record.jsonl"},
            options);
        // A fake that could not bind says so and ends; only then is it started again.
        while (_child->out().find('\n') == std::string::npos &&
               _child->err().find("cannot listen on") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        const std::string out = _child->out();
        const std::size_t at = out.find("listening ");
        // The newline has to be there as well, or a line read half-way would give a cut endpoint.
        if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
            // 10 is the length of "listening " with its blank: with the word at 0 and the newline
            // at 31, the endpoint is the 21 characters from position 10 on.
            _endpoint = out.substr(at + 10, out.find('\n', at) - at - 10);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("hx_fake_service did not start: " + _child->err());
        }
        std::this_thread::sleep_for(100ms);
    }
}

// The FIFO, script and record file stay in place, which is what lets startAgain() carry on with
// them.
void FakeService::stop()
{
    _child->sendSignal(SIGKILL);
    _child->wait(20s);
}

void FakeService::startAgain()
{
    launch(_endpoint);
}

FakeService::~FakeService()
{
    // The descriptor is closed only after the wait, so the child can still read this command.
    send("quit");
    _child->wait(20s);
    ::close(_commands);
}

void FakeService::send(const std::string& line)
{
    const std::string text = line + "\n";
    // This descriptor is a reading end too, so a write while the fake is stopped raises no
    // SIGPIPE; the line stays in the FIFO for the next start.
    [[maybe_unused]] const ssize_t written = ::write(_commands, text.data(), text.size());
}

void FakeService::post(const google::protobuf::MessageLite& notification, const std::string& source)
{
    // Hex keeps the binary message on one line, as a newline byte in it would end the command
    // early.
    send("ntf " + notification.GetTypeName() + " " + hx::test::toHex(notification.SerializeAsString()) +
         (source.empty() ? std::string() : " - " + source));
}

std::vector<RecordedRequest> FakeService::records() const
{
    std::vector<RecordedRequest> found;
    // A record file that does not exist yet counts as no requests.
    std::istringstream lines(hx::test::fileExists(_dir / "record.jsonl") ? hx::test::readFile(_dir / "record.jsonl")
                                                                         : std::string());
    std::string line;
    Poco::JSON::Parser parser;
    while (std::getline(lines, line)) {
        // The fake may be in the middle of writing a line. One without its closing brace is passed
        // over and picked up by a later call.
        if (line.empty() || line.back() != '}') {
            continue;
        }
        const auto object = parser.parse(line).extract<Poco::JSON::Object::Ptr>();
        RecordedRequest record;
        record.ms = object->getValue<long>("ms");
        record.client = object->getValue<std::string>("client");
        record.route = object->getValue<std::string>("service") + "." + object->getValue<std::string>("operation");
        record.id = object->getValue<int>("id");
        record.dataHex = object->getValue<std::string>("data");
        found.push_back(record);
    }
    return found;
}

// Records made before the call count too, and found is written only on success. The records are
// read before the deadline is checked, so even a zero timeout gets one look.
bool FakeService::waitForRecord(const std::string& route, RecordedRequest& found,
                                const std::function<bool(const RecordedRequest&)>& match,
                                std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        for (const RecordedRequest& record : records()) {
            if (record.route == route && (!match || match(record))) {
                found = record;
                return true;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
}

std::unique_ptr<ServiceAPI::ServiceAPIClient> FakeService::connectClient(const std::string& identity)
{
    ServiceAPI::CertificatesInfo certificates;
    if (const std::string error = ServiceAPI::loadClientKeys(keysDir() + "/", "hx_gui", certificates); !error.empty()) {
        throw std::runtime_error(error);
    }
    auto client = std::make_unique<ServiceAPI::ServiceAPIClient>(identity, certificates, _endpoint);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (client->connectionState() != ServiceAPI::STATE_CONNECTED) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("no connection to hx_fake_service");
        }
        std::this_thread::sleep_for(20ms);
    }
    auto filter = ServiceAPI::createRequest<ServiceAPI::MsgFilterList, ServiceAPI::MsgArgsNone>(
        client.get(), "Notification", "setNtfFilter");
    filter->args()->set_action(ServiceAPI::MsgFilterList::FILTER_ACTION_SET);
    filter->args()->add_filters()->set_type("ALL");
    // The client is handed out only after the fake has answered, so a notification posted right
    // afterwards meets a filter that is already set.
    if (!filter->post() || filter->waitResult(20000) == nullptr) {
        throw std::runtime_error("hx_fake_service did not take the filter");
    }
    return client;
}

} // namespace Tivor::Gui::Testing
