#pragma once

#include <Poco/BasicEvent.h>
#include <Poco/SingletonHolder.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Tivor {

using PIDVec = std::vector<int>;

// The service trusts the processes it starts itself (web proxy, engine daemon, VPN daemon):
// the watcher gathers the descendants of given processes and publishes them as the trusted
// pid list to everything that keeps one.
class AbstractChildsWatcher {
public:
    virtual ~AbstractChildsWatcher() = default;

    // Appends the descendants of pid that are not excluded by name, then pid itself, to out.
    // 0 on success, 1 when the process table could not be read.
    virtual int getChildPids(int pid, PIDVec& out, const std::string& name) = 0;

    // Recomputes the list from the parents and raises pidsChanged with it. A non-empty name
    // leaves out every process whose executable path contains it, and its children.
    void update(const PIDVec& parents, const std::string& name);

    // Raised with the complete trusted pid list on every update.
    Poco::BasicEvent<const PIDVec> pidsChanged;

protected:
    // True when the process of this executable path is left out of the list.
    std::function<bool(const std::string& path, const std::string& name)> _excluded =
        [](const std::string& path, const std::string& name) {
            return !name.empty() && path.find(name) != std::string::npos;
        };
};

// Reads the process tree from /proc.
class ChildsWatcher : public AbstractChildsWatcher {
public:
    static ChildsWatcher& instance();

    // procRoot lets tests point at a fixture tree.
    explicit ChildsWatcher(std::string procRoot = "/proc") : _procRoot(std::move(procRoot)) {}

    int getChildPids(int pid, PIDVec& out, const std::string& name) override;

private:
    std::string _procRoot;
};

} // namespace Tivor
