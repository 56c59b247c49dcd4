/*
 * Keeps lists of callbacks by name and runs them synchronously, in the order they were added, when
 * that name is posted. A name without observers is ignored.
 */
#include "Tivor/Tunneld/NotificationCenter.h"

namespace Tivor::Tunneld {

void NotificationCenter::addObserver(const std::string& name, Observer observer)
{
    _observers[name].push_back(std::move(observer));
}

void NotificationCenter::post(const std::string& name)
{
    const auto found = _observers.find(name);
    if (found == _observers.end())
        return;
    // Copied: an observer may add another.
    const std::vector<Observer> observers = found->second;
    for (const auto& observer : observers)
        observer();
}

} // namespace Tivor::Tunneld
