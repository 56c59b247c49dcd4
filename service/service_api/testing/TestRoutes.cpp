/*
 * Supplies small handlers that each produce one kind of outcome, and a dispatcher that routes to
 * them. Requests sent to these routes lead RequestWorker and the response code through success,
 * errors, exceptions and missing results without the real service handlers.
 */
#include "TestRoutes.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace Tivor::ServiceAPI::Testing {

namespace {

class EchoReq : public ServerRequest<MsgArgsOptionString, MsgArgsOptionString> {
public:
    MsgArgsOptionString* doProcessing(const MsgArgsOptionString& args, std::string&) override
    {
        // A new object is returned because args is only a const reference.
        return new MsgArgsOptionString(args);
    }
};

class BothReq : public ServerRequest<MsgArgsOptionString, MsgArgsOptionString> {
public:
    MsgArgsOptionString* doProcessing(const MsgArgsOptionString& args, std::string& error) override
    {
        // Sets an error and still returns a result, so a test can see what the answer holds when a
        // handler gives both.
        error = "failed on purpose";
        return new MsgArgsOptionString(args);
    }
};

class SleepReq : public ServerRequest<MsgArgsNone, MsgArgsNone> {
public:
    // Handlers run on the worker's thread, so that worker takes no other request during this
    // second.
    void doProcessing(std::string&) override { std::this_thread::sleep_for(std::chrono::seconds(1)); }
};

class ThrowReq : public ServerRequest<MsgArgsNone, MsgArgsNone> {
public:
    // If it leaves process, the std::exception branch in RequestWorker::onMsgReceived logs this
    // text and the client gets the internal error.
    void doProcessing(std::string&) override { throw std::runtime_error("thrown on purpose"); }
};

class ThrowOtherReq : public ServerRequest<MsgArgsNone, MsgArgsNone> {
public:
    // An int is not a std::exception, so only a catch (...) can stop it.
    void doProcessing(std::string&) override { throw 42; }
};

class IncompleteReq : public ServerRequest<MsgArgsNone, MsgArgsOptionString> {
public:
    MsgArgsOptionString* doProcessing(std::string&) override
    {
        auto* result = new MsgArgsOptionString();
        // Value stays unset, which leaves the message uninitialized in the protobuf sense, as a
        // required field is missing.
        result->set_key("only.the.key");
        return result;
    }
};

class NothingReq : public ServerRequest<MsgArgsNone, MsgArgsOptionString> {
public:
    // Leaves the error text untouched, so nothing but the null shows that there is no result.
    MsgArgsOptionString* doProcessing(std::string&) override { return nullptr; }
};

class NoneReq : public ServerRequest<MsgArgsNone, MsgArgsNone> {
public:
    void doProcessing(std::string&) override {}
};

} // namespace

std::unique_ptr<RequestDispatcher> makeTestDispatcher()
{
    auto dispatcher = std::make_unique<RequestDispatcher>();
    // The dispatcher takes over each creator and deletes it in clear. The operation names all
    // differ, so no addRoute call here is refused; a duplicate name would leak its creator.
    dispatcher->addRoute("Test", "echo", new ServerRequestCreator<EchoReq>());
    dispatcher->addRoute("Test", "both", new ServerRequestCreator<BothReq>());
    dispatcher->addRoute("Test", "sleep", new ServerRequestCreator<SleepReq>());
    dispatcher->addRoute("Test", "throw", new ServerRequestCreator<ThrowReq>());
    dispatcher->addRoute("Test", "throwOther", new ServerRequestCreator<ThrowOtherReq>());
    dispatcher->addRoute("Test", "incomplete", new ServerRequestCreator<IncompleteReq>());
    dispatcher->addRoute("Test", "nothing", new ServerRequestCreator<NothingReq>());
    dispatcher->addRoute("Test", "none", new ServerRequestCreator<NoneReq>());
    return dispatcher;
}

} // namespace Tivor::ServiceAPI::Testing
