/*
 * Runs the two upgrade routes, which differ only in the manager method they name and in their
 * texts. Both pass through runTask, which calls the method and turns its bool into the error
 * string. There is no result message: an empty error is the success answer, and it is sent only
 * after the task has ended.
 */
#include "UpgradeRequest.h"

#include <Tivor/Upgrade/UpgradeManager.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::ServiceAPI {

namespace {

log4cplus::Logger apiLogger()
{
    return log4cplus::Logger::getInstance("HX_API");
}

// One shape for both routes: the manager's task, run to its end on the worker.
void runTask(Upgrade::UpgradeManager* manager, bool (Upgrade::UpgradeManager::*task)() const, const char* failure,
             const char* finished, std::string& error)
{
    // The handlers pass context().upgrades on unchecked, so this test covers both of them.
    if (manager == nullptr) {
        error = "No UpgradeManager instance";
        LOG4CPLUS_ERROR(apiLogger(), error);
        return;
    }
    // Calls whichever method the route chose; its type allows only const methods that take no
    // arguments and return bool.
    const bool done = (manager->*task)();
    if (!done)
        error = failure;
    LOG4CPLUS_DEBUG(apiLogger(), finished << (done ? "1" : "0"));
}

} // namespace

void UpgradeProduct::doProcessing(std::string& error)
{
    LOG4CPLUS_DEBUG(apiLogger(), "Received upgrade product command");
    runTask(context().upgrades, &Upgrade::UpgradeManager::doUpgrade, "Failed to upgrade product",
            "Upgrade product command finished with result: ", error);
}

void UpgradeEngineUpdate::doProcessing(std::string& error)
{
    LOG4CPLUS_DEBUG(apiLogger(), "Received upgrade engine update command");
    runTask(context().upgrades, &Upgrade::UpgradeManager::doUpgradeEngineCheck, "Failed to update upgrade engine",
            "Upgrade engine update command finished with result: ", error);
}

} // namespace Tivor::ServiceAPI
