#pragma once

#include <Tivor/ServiceAPI/IPCServer.h>

#include <czmq.h>
#include <log4cplus/logger.h>

#include <string>

namespace Tivor::ServiceAPI {

class RequestDispatcher;

// One thread ("IPC_actor") with a DEALER on the broker's backend. It announces itself ready,
// takes one request per announcement and hands it to onMsgReceived.
class AbstractRequestWorker {
public:
    AbstractRequestWorker();
    virtual ~AbstractRequestWorker();
    AbstractRequestWorker(const AbstractRequestWorker&) = delete;
    AbstractRequestWorker& operator=(const AbstractRequestWorker&) = delete;

    // False when already started or the thread could not be made.
    bool start(const std::string& backendAddress);
    // Ends the thread; a request being handled is finished and answered first.
    void terminate();

    // Takes ownership of the request.
    virtual void onMsgReceived(ClientMsg* msg) = 0;

protected:
    ERR_TYPE postResponse(const ServerMsg& msg);
    log4cplus::Logger _logger;

private:
    static void threadRunner(zsock_t* pipe, void* self);
    void run();
    void handlePipe();
    void handleRequest();

    std::string _backendAddress;
    zsock_t* _pipe = nullptr;
    zactor_t* _actor = nullptr;
    zsock_t* _socket = nullptr;
    zpoller_t* _poller = nullptr;
    bool _terminated = false;
};

// Dispatches each request through the shared route table and posts the answer.
class RequestWorker : public AbstractRequestWorker {
public:
    explicit RequestWorker(const RequestDispatcher* dispatcher);

    void onMsgReceived(ClientMsg* msg) override;

private:
    const RequestDispatcher* _dispatcher;
};

} // namespace Tivor::ServiceAPI
