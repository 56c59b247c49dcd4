#pragma once

#include <Poco/SingletonHolder.h>

namespace Tivor::UpdateManager {

// Signature updates and their timer. Stand-in.
class UpdateManager {
public:
    static UpdateManager& instance();

    bool initialize();
    void uninitialize();

private:
    friend class Poco::SingletonHolder<UpdateManager>;
    UpdateManager() = default;
};

} // namespace Tivor::UpdateManager
