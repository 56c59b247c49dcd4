#pragma once

#include <Poco/SingletonHolder.h>

namespace Tivor {

// The quarantine store. Stand-in.
class QuarantineManager {
public:
    static QuarantineManager& instance();

    bool initialize();
    void deinitialize();

private:
    friend class Poco::SingletonHolder<QuarantineManager>;
    QuarantineManager() = default;
};

} // namespace Tivor
