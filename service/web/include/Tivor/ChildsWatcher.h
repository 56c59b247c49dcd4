#pragma once

#include <Poco/BasicEvent.h>
#include <Poco/SingletonHolder.h>

#include <vector>

namespace Tivor {

using PIDVec = std::vector<int>;

// Watches the web proxy's child processes, whose pids are trusted by the interception
// inputs. Stand-in: the list never changes yet.
class ChildsWatcher {
public:
    static ChildsWatcher& instance();

    // Raised with the trusted pid list whenever it changes.
    Poco::BasicEvent<const PIDVec> pidsChanged;

private:
    friend class Poco::SingletonHolder<ChildsWatcher>;
    ChildsWatcher() = default;
};

} // namespace Tivor
