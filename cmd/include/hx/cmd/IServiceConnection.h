#pragma once

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace hx::cmd {

// What a request needs of the facade: the client, connected first when wait is true.
class IServiceConnection {
public:
    virtual Tivor::ServiceAPI::ServiceAPIClient* getConnection(bool wait) = 0;

protected:
    ~IServiceConnection() = default;
};

} // namespace hx::cmd
