#pragma once

#include "Tivor/Configuration/IConfigurationManager.h"
#include "Tivor/Notify/Notifications.h"

#include <log4cplus/logger.h>

#include <string>
#include <vector>

// What the parts of AutoDiagnostics share: its logger, its way of posting, its command runner.
namespace Tivor::AutoDiagnosticsSupport {

inline constexpr auto DefaultProfile = Configuration::IConfigurationManager::PROFILE_DEFAULT;
inline constexpr int32_t EventKeyEnabled = 0x1E000000;

log4cplus::Logger logger();
// Posts on Poco's default notification centre, which takes over the reference.
void post(NtfBase* notification);
// Runs a program from an argument vector, without a shell, its output thrown away; the
// exit status, or -1 when it could not be started or did not exit normally.
int runCommand(const std::vector<std::string>& argv);

} // namespace Tivor::AutoDiagnosticsSupport
