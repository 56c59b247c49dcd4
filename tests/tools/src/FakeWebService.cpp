#include "hx/test/FakeWebService.h"

#include <Poco/JSON/Parser.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace hx::test {

FakeWebService::FakeWebService(const std::string& program, const std::string& answersJson)
    : FakeWebService(program, answersJson, Options {})
{ }

FakeWebService::FakeWebService(const std::string& program, const std::string& answersJson, const Options& options)
    : _tls(options.tls)
{
    writeFile(_dir / "script.json", answersJson);
    writeFile(_dir / "requests.log", "");
    std::vector<std::string> argv {"/usr/bin/python3", std::string(HX_SOURCE_DIR) + "/tests/tools/fakes/" + program,
        "--log", _dir / "requests.log", "--script", _dir / "script.json"};
    if (_tls) {
        // The fake gets this folder for its TLS files; caPath() expects the CA certificate in it
        // as ca.pem.
        argv.push_back("--tls");
        argv.push_back(_dir / "tls");
    }
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    ChildOptions childOptions;
    childOptions.env = options.env;
    _child = std::make_unique<ChildProcess>(argv, childOptions);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string out = _child->out();
        const auto end = out.find('\n');
        // Waits for the whole line, since output may arrive in pieces: "43" could be the start of
        // "43127".
        if (end != std::string::npos) {
            _port = static_cast<unsigned short>(std::stoul(out.substr(0, end)));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A throw here skips this class's destructor, so the SIGTERM there is not sent; only the
    // members are destroyed.
    throw std::runtime_error("fake " + program + " printed no port: " + _child->err());
}

FakeWebService::~FakeWebService()
{
    // Asks the fake to end and gives it up to ten seconds to do so.
    _child->sendSignal(SIGTERM);
    _child->wait(std::chrono::seconds(10));
}

std::string FakeWebService::url(const std::string& path) const
{
    return std::string(_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(_port) + path;
}

std::string FakeWebService::caPath() const
{
    return _dir / "tls/ca.pem";
}

std::vector<Poco::JSON::Object::Ptr> FakeWebService::requests() const
{
    std::vector<Poco::JSON::Object::Ptr> result;
    std::ifstream log(_dir / "requests.log");
    std::string line;
    while (std::getline(log, line)) {
        if (line.empty()) {
            continue;
        }
        // The log holds one JSON object per line.
        Poco::JSON::Parser parser;
        result.push_back(parser.parse(line).extract<Poco::JSON::Object::Ptr>());
    }
    return result;
}

std::vector<std::string> FakeWebService::targets() const
{
    std::vector<std::string> seen;
    for (const auto& request : requests())
        seen.push_back(request->getValue<std::string>("target"));
    return seen;
}

bool FakeWebService::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The log is checked before the clock, so even a zero timeout succeeds when enough requests
    // are already there. More than count also passes.
    while (requests().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace hx::test
