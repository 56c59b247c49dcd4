#pragma once

#include "Tivor/STS/SecurityTokenService.h"

#include <czmq.h>

#include <functional>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Tivor::STS {

// The token service's work. Callers post commands to the actor thread under the command
// mutex and wait for its one-byte status; every HTTP exchange, backoff timer and token write
// happens on that thread. The token state is the only field read from other threads.
//
// Lock order: the account client's password lock (taken on the actor thread) is never held
// while the command mutex is taken, and the actor never takes the command mutex.
class SecurityTokenServiceImpl {
public:
    enum TokenState : uint32_t { LoginNeeded = 0, RefreshNeeded = 1, RequestInProgres = 2, ValidToken = 3 };
    enum STS_WS_ErrorCode : int {
        Success = 0,
        UnrecognizedClientSecret = 3,
        TemporarilyUnavailable = 12,
        ServerError = 13,
        OtherFailure = 15
    };
    enum RequestType { LoginRequest = 0, RefreshRequest = 1 };

    struct RequestInfo {
        std::string url;
        std::string body;
        std::string fallbackBody;
    };

    using AccountSource = std::function<ZaZodizoz::ZaZodizozSOAP&()>;

    // The account client is asked for at initialize: the process's one reads its settings
    // when it is made, so it must not be made before the configuration is loaded.
    SecurityTokenServiceImpl(Configuration::IConfigurationManager& configuration, AccountSource account,
        SecurityTokenService::ContextFactory tlsContext);
    ~SecurityTokenServiceImpl();
    SecurityTokenServiceImpl(const SecurityTokenServiceImpl&) = delete;
    SecurityTokenServiceImpl& operator=(const SecurityTokenServiceImpl&) = delete;

    void initialize();
    void terminate();
    STS_Error Login(const std::string& password);
    STS_Error RefreshToken();
    unsigned getState() const { return _state.load(); }
    void onZaZodizozLogin(const void* sender, const std::string& password);

    // The form body with every value percent-encoded; the fallback body carries the
    // secondary client secret, or is empty when there is none. False on an empty setting.
    bool _fillRequestBody(const std::vector<std::string>& keys, RequestInfo& info);
    // The string members of a JSON object reply; false when there are none.
    static bool _parseJSON(const std::string& response, std::map<std::string, std::string>& members);

private:
    struct BackoffInfo {
        bool active = false;
        unsigned retries = 0;
        RequestType requestType = LoginRequest;
        std::string userName;
        std::string password;
        std::vector<uint64_t> sequence;

        void reset();
    };

    static void actorBody(zsock_t* pipe, void* self);
    static int onCommand(zloop_t* loop, zsock_t* reader, void* self);
    static int onTimer(zloop_t* loop, int timerId, void* self);

    STS_Error _enqueueMessage(const std::string& command, const std::string& argument);
    void _workerRun(zsock_t* pipe);
    int _onManagerCmd(zsock_t* pipe);
    STS_Error _updateState(const std::string& command, std::string& userName, std::string& password);
    void _loginRequest(const std::string& userName, const std::string& password);
    void _refreshTokenRequest();
    int _updateTokens(const RequestInfo& info, std::string& errorMessage);
    bool _HTTP_Post(const std::string& url, const std::string& body, std::string& response);
    bool _updateBackoffInfo(bool backoff, RequestType type, const std::string& userName, const std::string& password);
    int _onBackoffTimer();
    void _setState(TokenState state);
    void _notify(uint64_t returnCode);

    std::atomic<uint32_t> _state {LoginNeeded};
    BackoffInfo _backoff;
    std::mutex _commandMutex;
    zactor_t* _actor = nullptr;
    zsock_t* _pipe = nullptr;
    zloop_t* _loop = nullptr;
    int _timerId = -1;
    // False once the actor thread has ended, so that no command waits for a reader that is gone.
    std::atomic<bool> _actorRunning {false};
    Configuration::IConfigurationManager& _configuration;
    AccountSource _accountSource;
    ZaZodizoz::ZaZodizozSOAP* _account = nullptr;
    SecurityTokenService::ContextFactory _tlsContext;
};

} // namespace Tivor::STS
