#pragma once

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::BLLibrary {

// The decision-tree library's logger, "decision_tree".
inline log4cplus::Logger& treeLogger()
{
    static log4cplus::Logger instance = log4cplus::Logger::getInstance("decision_tree");
    return instance;
}

} // namespace Tivor::BLLibrary
