#pragma once

#include <log4cplus/logger.h>

namespace Tivor {

// The firewall's one logger: manager, back-end and route listener.
inline log4cplus::Logger firewallLogger()
{
    return log4cplus::Logger::getInstance("fw_mngr");
}

} // namespace Tivor
