// hx_fake_service --endpoint E --keys DIR --script FILE --record FILE
//
// The real service-API broker (CURVE, the clients/ allow-list, peer registration, filters) with
// scripted routes, for the GUI's and the command tool's tests. Never installed.
// "Notification.setNtfFilter" is always answered and, as in the service, sets the client's filter.
//
// The script is JSON: {"config": {key: {"type", "value", "refuse"}}, "routes":
// {"Service.operation": [answer, ...]}}. The config table serves the ten Configuration routes
// (see ConfigTable.h) unless the script names the same route. Each answer is an
// object with "result_hex" (the Result bytes), "error" (the Error text) or "silent" (never
// answered), optionally with "delay_ms". Answers are used in turn, the last one
// repeating; an answer with "request_hex" is kept for the requests whose data are exactly
// those bytes, every time they come. Routes not in the script answer "request is not supported.".
//
// Every request, of a scripted route or not, is recorded as one JSON line: ms since start, client
// identity, service, operation, id, data hex. Standard input takes "ntf <full type name> <hex>
// [<subtype>|-] [<source>]", posted to every peer whose filter takes it, and "quit". Prints
// "listening <endpoint>" once bound; ends on SIGTERM, SIGINT or "quit".
#include "ConfigTable.h"

#include <Tivor/ServiceAPIPost/BackendPost.h>
#include <Tivor/ServiceAPI/RequestDispatcher.h>
#include <Tivor/ServiceAPI/ServiceAPIServer.h>
#include <hx/test/TestSupport.h>
#include <service_api/service_api.pb.h>

#include <Poco/JSON/Parser.h>
#include <log4cplus/logger.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace Tivor::ServiceAPI;
using Clock = std::chrono::steady_clock;

const Clock::time_point started = Clock::now();

bool fromHex(const std::string& hex, std::string& bytes)
{
    try {
        bytes = hx::test::fromHex(hex);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

std::string jsonText(const std::string& text)
{
    std::ostringstream out;
    Poco::JSON::Stringifier::formatString(text, out);
    return out.str();
}

class Recorder {
public:
    explicit Recorder(const std::string& path) : _out(path, std::ios::app) {}

    void add(const std::string& client, const ServiceAPIClientMsg& request)
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        std::lock_guard lock(_mutex);
        _out << "{\"ms\":" << ms << ",\"client\":" << jsonText(client) << ",\"service\":" << jsonText(request.service())
             << ",\"operation\":" << jsonText(request.operation()) << ",\"id\":" << request.id()
             << ",\"data\":\"" << hx::test::toHex(request.data()) << "\"}" << std::endl;
    }

private:
    std::mutex _mutex;
    std::ofstream _out;
};

struct Answer {
    std::string resultHex;
    std::string error;
    bool hasResult = false;
    bool hasError = false;
    bool silent = false;
    int delayMs = 0;
    // Empty: any request, in turn.
    std::string requestHex;
};

// Delayed answers wait here, cut short when the program ends.
struct Ending {
    std::mutex mutex;
    std::condition_variable changed;
    bool ending = false;
};

Ending ending;

class RouteScript {
public:
    explicit RouteScript(std::vector<Answer> answers)
    {
        for (Answer& answer : answers) {
            (answer.requestHex.empty() ? _answers : _keyed).push_back(std::move(answer));
        }
    }

    Answer next(const std::string& requestHex)
    {
        std::lock_guard lock(_mutex);
        for (const Answer& keyed : _keyed) {
            if (keyed.requestHex == requestHex) {
                return keyed;
            }
        }
        if (_answers.empty()) {
            return Answer{};
        }
        const Answer answer = _answers[std::min(_used, _answers.size() - 1)];
        ++_used;
        return answer;
    }

private:
    std::mutex _mutex;
    std::vector<Answer> _answers;
    std::vector<Answer> _keyed;
    std::size_t _used = 0;
};

Recorder* recorder = nullptr;

// A client's notification filter takes effect as with the real service, so that posted
// notifications reach the clients that asked for them.
void applyFilter(const std::string& identity, const ServiceAPIClientMsg& request)
{
    MsgFilterList list;
    if (request.service() != "Notification" || request.operation() != "setNtfFilter" ||
        !list.ParseFromString(request.data())) {
        return;
    }
    std::vector<std::string> filters;
    for (const MsgFilterList::Filter& filter : list.filters()) {
        filters.push_back(filter.has_subtype() ? filter.type() + ":" + filter.subtype() : filter.type());
    }
    log4cplus::Logger logger = log4cplus::Logger::getInstance("fake_service");
    postFilterToBackend(identity, static_cast<int>(list.action()), filters, logger);
}

class ScriptedReq : public AbstractServerRequest {
public:
    explicit ScriptedReq(RouteScript& script) : _script(script) {}

    ServiceAPIServerMsg* process(const ServiceAPIClientMsg& request) override
    {
        applyFilter(clientIdentity(), request);
        const Answer answer = _script.next(hx::test::toHex(request.data()));
        std::unique_lock lock(ending.mutex);
        if (answer.delayMs > 0) {
            ending.changed.wait_for(lock, std::chrono::milliseconds(answer.delayMs), [] { return ending.ending; });
        }
        lock.unlock();
        if (answer.silent) {
            // An envelope with neither a response nor a notification: the worker has something
            // to send and is free again, and every client drops it, so the request stays
            // unanswered without holding one of the five workers until the end.
            return new ServiceAPIServerMsg();
        }
        auto response = std::make_unique<ServiceAPIServerMsg>();
        response->mutable_response()->set_id(request.id());
        if (answer.hasError) {
            response->mutable_response()->set_error(answer.error);
        }
        std::string bytes;
        if (answer.hasResult && fromHex(answer.resultHex, bytes)) {
            response->mutable_response()->set_result(bytes);
        }
        return response.release();
    }

private:
    RouteScript& _script;
};

class ScriptedCreator : public AbstractServerRequestCreator {
public:
    explicit ScriptedCreator(std::vector<Answer> answers) : _script(std::move(answers)) {}
    AbstractServerRequest* create() override { return new ScriptedReq(_script); }

private:
    RouteScript _script;
};

// Routes outside the script are refused as the service refuses them.
class UnsupportedReq : public AbstractServerRequest {
public:
    ServiceAPIServerMsg* process(const ServiceAPIClientMsg& request) override
    {
        return RequestDispatcher::createErrorResponse(request, "request is not supported.");
    }
};

// Records every request before its handler, scripted or not, answers it.
class RecordedReq : public AbstractServerRequest {
public:
    explicit RecordedReq(AbstractServerRequest* handler) : _handler(handler) {}

    ServiceAPIServerMsg* process(const ServiceAPIClientMsg& request) override
    {
        recorder->add(clientIdentity(), request);
        return _handler->process(request);
    }

private:
    std::unique_ptr<AbstractServerRequest> _handler;
};

class RecordingDispatcher : public RequestDispatcher {
public:
    AbstractServerRequest* createServerRequest(const std::string& service, const std::string& operation,
                                               const std::string& identity) const override
    {
        AbstractServerRequest* handler = RequestDispatcher::createServerRequest(service, operation, identity);
        auto* recorded = new RecordedReq(handler != nullptr ? handler : new UnsupportedReq());
        recorded->setClientIdentity(identity);
        return recorded;
    }
};

// Outlives the server, whose routes use it.
std::unique_ptr<hx::test::ConfigTable> configTable;

std::unique_ptr<RequestDispatcher> loadScript(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read the script " + path);
    }
    Poco::JSON::Parser parser;
    const Poco::JSON::Object::Ptr root = parser.parse(in).extract<Poco::JSON::Object::Ptr>();
    auto dispatcher = std::make_unique<RecordingDispatcher>();
    configTable = std::make_unique<hx::test::ConfigTable>(root->getObject("config"));
    const Poco::JSON::Object::Ptr routes = root->getObject("routes");
    // Clients set their filter before anything reaches them: the route answers even when the
    // script leaves it out.
    if (!routes || !routes->has("Notification.setNtfFilter")) {
        dispatcher->addRoute("Notification", "setNtfFilter", new ScriptedCreator({Answer{}}));
    }
    for (const auto& [route, value] : routes ? *routes : Poco::JSON::Object()) {
        const std::size_t dot = route.find('.');
        const Poco::JSON::Array::Ptr list = value.extract<Poco::JSON::Array::Ptr>();
        if (dot == std::string::npos || !list || list->size() == 0) {
            throw std::runtime_error("route \"" + route + "\" needs \"Service.operation\" and at least one answer");
        }
        std::vector<Answer> answers;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Poco::JSON::Object::Ptr item = list->getObject(static_cast<unsigned>(i));
            Answer answer;
            answer.hasResult = item->has("result_hex");
            answer.resultHex = item->optValue<std::string>("result_hex", "");
            answer.hasError = item->has("error");
            answer.error = item->optValue<std::string>("error", "");
            answer.silent = item->optValue<bool>("silent", false);
            answer.delayMs = item->optValue<int>("delay_ms", 0);
            answer.requestHex = item->optValue<std::string>("request_hex", "");
            answers.push_back(answer);
        }
        auto* creator = new ScriptedCreator(std::move(answers));
        if (!dispatcher->addRoute(route.substr(0, dot), route.substr(dot + 1), creator)) {
            delete creator;
        }
    }
    // After the script's routes, so that a scripted Configuration route takes precedence.
    configTable->addRoutes(*dispatcher);
    return dispatcher;
}

void readCommands()
{
    log4cplus::Logger logger = log4cplus::Logger::getInstance("fake_service");
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "quit") {
            kill(getpid(), SIGTERM);
            return;
        }
        if (command != "ntf") {
            continue;
        }
        std::string type;
        std::string hex;
        std::string subtype;
        std::string source;
        words >> type >> hex >> subtype >> source;
        std::string data;
        if (type.empty() || !fromHex(hex, data)) {
            std::cerr << "hx_fake_service: bad ntf line: " << line << std::endl;
            continue;
        }
        auto* msg = new ServiceAPIServerMsg();
        ServiceAPINotification* notification = msg->mutable_notification();
        notification->set_type(type);
        notification->set_data(data);
        if (!subtype.empty() && subtype != "-") {
            notification->set_subtype(subtype);
        }
        if (!source.empty()) {
            notification->set_source(source);
        }
        postToBackend(ServerMsg("", msg), logger);
    }
}

int usage(const std::string& text)
{
    std::cerr << "hx_fake_service: " << text
              << "\nusage: hx_fake_service --endpoint E --keys DIR --script FILE --record FILE\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string endpoint;
    std::string keys;
    std::string scriptPath;
    std::string recordPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--endpoint") {
            endpoint = value;
        } else if (option == "--keys") {
            keys = value;
        } else if (option == "--script") {
            scriptPath = value;
        } else if (option == "--record") {
            recordPath = value;
        } else {
            return usage("unknown option " + option);
        }
    }
    if (endpoint.empty() || keys.empty() || scriptPath.empty() || recordPath.empty() || argc % 2 == 0) {
        return usage("every option needs its value");
    }

    // Before any thread, so that only the wait below takes them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    initMessaging();

    std::unique_ptr<RequestDispatcher> dispatcher;
    try {
        dispatcher = loadScript(scriptPath);
    } catch (const std::exception& e) {
        std::cerr << "hx_fake_service: " << e.what() << std::endl;
        return 1;
    }
    Recorder records(recordPath);
    recorder = &records;
    ServiceAPIServer server(std::move(dispatcher), endpoint, keys);
    if (server.start() != Tivor::ERR_SUCCESS || server.boundEndpoint().empty()) {
        std::cerr << "hx_fake_service: cannot listen on " << endpoint << std::endl;
        return 1;
    }
    std::cout << "listening " << server.boundEndpoint() << std::endl;

    std::thread commands(readCommands);
    commands.detach();
    int received = 0;
    sigwait(&stops, &received);
    {
        std::lock_guard lock(ending.mutex);
        ending.ending = true;
    }
    ending.changed.notify_all();
    server.stop();
    recorder = nullptr;
    return 0;
}
