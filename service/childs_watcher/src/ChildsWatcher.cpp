/*
 * Builds the trusted pid list by walking the process tree depth first from each parent, then hands
 * the finished list to the subscribers. One vector is both result and visited set for the whole
 * walk, so a process already listed is not added again.
 */
#include "Tivor/ChildsWatcher/ChildsWatcher.h"

#include "Tivor/Proc/ProcessInfo.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <sstream>

namespace Tivor {

namespace {

log4cplus::Logger& logger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("chld_wtch");
    return instance;
}

bool contains(const PIDVec& pids, int pid)
{
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

} // namespace

void AbstractChildsWatcher::update(const PIDVec& parents, const std::string& name)
{
    // Seeded with the parents, so they stay listed even when unreadable; one met below another is
    // skipped there and walked in its own turn.
    PIDVec pids = parents;
    for (int parent : parents)
        if (getChildPids(parent, pids, name) != 0)
            LOG4CPLUS_ERROR(logger(), "failed to get child pids for pid=" << parent);
    pidsChanged.notify(this, pids);
    if (logger().isEnabledFor(log4cplus::DEBUG_LOG_LEVEL)) {
        std::ostringstream list;
        for (size_t i = 0; i < pids.size(); ++i)
            list << (i == 0 ? "" : ", ") << pids[i];
        LOG4CPLUS_DEBUG(logger(), "Child pid " << list.str() << " from the white list processed");
    }
}

ChildsWatcher& ChildsWatcher::instance()
{
    static Poco::SingletonHolder<ChildsWatcher> holder;
    return *holder.get();
}

int ChildsWatcher::getChildPids(int pid, PIDVec& out, const std::string& name)
{
    std::vector<pid_t> children;
    if (!Proc::childPids(pid, children, _procRoot))
        return 1;
    for (pid_t child : children) {
        // Skipping here also drops the child's subtree, which is reached only through the
        // recursion below.
        if (contains(out, child) || _excluded(Proc::executablePath(child, _procRoot), name))
            continue;
        out.push_back(child);
        // A child that ended since it was listed has no children left to add.
        getChildPids(child, out, name);
    }
    // Matters for a direct call with an empty list: 1 -> 2 -> 4 gives 2, 4, 1.
    if (!contains(out, pid))
        out.push_back(pid);
    return 0;
}

} // namespace Tivor
