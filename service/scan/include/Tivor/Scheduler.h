#pragma once

#include <Poco/SingletonHolder.h>

namespace Tivor {

// The scheduled tasks and their timer. Stand-in.
class Scheduler {
public:
    static Scheduler& instance();

    bool initialize();
    void terminate();

private:
    friend class Poco::SingletonHolder<Scheduler>;
    Scheduler() = default;
};

} // namespace Tivor
