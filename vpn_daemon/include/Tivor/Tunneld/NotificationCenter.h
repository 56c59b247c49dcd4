#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Tivor::Tunneld {

// Names to observers, in the daemon's one thread: a post calls every observer of the name at
// once, in the order they were added.
class NotificationCenter {
public:
    using Observer = std::function<void()>;

    void addObserver(const std::string& name, Observer observer);
    void post(const std::string& name);

private:
    std::map<std::string, std::vector<Observer>> _observers;
};

} // namespace Tivor::Tunneld
