#pragma once

#include <Tivor/Configuration/IConfigurationManager.h>

#include <cstdint>
#include <string>

namespace Tivor {
class AutoDiagnostics;
class Logger;
class ScanManager;
class Scheduler;
class QIVProxy;
class QuarantineManager;
class ReportManager;
class URLScheduler;
}

namespace Tivor::STS {
class SecurityTokenService;
}

namespace Tivor::ZaZodizoz {
class ZaZodizozSOAP;
}

namespace Tivor::UpdateManager {
class UpdateManager;
}

namespace Tivor::Upgrade {
class UpgradeManager;
}

namespace Tivor::VPN {
class VPNManager;
}

namespace Tivor::ServiceAPI {

class EngineInstances;

// Resumes a decision that waits for the user's answer to a suspicious item.
class IDecisionResume {
public:
    virtual ~IDecisionResume() = default;
    virtual void processPostponedSample(uint32_t eventId, const std::string& actionId) = 0;
};

// The managers of other parts of the service that the request handlers call, built once by
// whoever wires the service and handed to every handler. Each outlives the server.
struct HandlerContext {
    Configuration::IConfigurationManager& configuration;
    AutoDiagnostics& autoDiagnostics;
    IDecisionResume& decisionResume;
    QIVProxy& verdictCache;
    // The module levels the "Logger" routes read and set.
    Logger& logger;
    // Null while the service runs without an engine pool.
    EngineInstances* engine = nullptr;
    // Null while the service runs without a token service or account client.
    STS::SecurityTokenService* securityTokenService = nullptr;
    ZaZodizoz::ZaZodizozSOAP* account = nullptr;
    // Null while the service runs without on-demand scans: the "Scan" routes then find no scan.
    ScanManager* scanManager = nullptr;
    // Null while the service runs without its scheduler: the "Scheduler" routes then find no task.
    Scheduler* scheduler = nullptr;
    // Null while the service runs without a quarantine: the "Quarantine" routes then fail.
    QuarantineManager* quarantine = nullptr;
    // Null while the service runs without its report database: the "Reports" routes then fail.
    ReportManager* reports = nullptr;
    // Null while the service runs without signature updates: the "Update" routes then answer
    // as an uninitialised manager does.
    UpdateManager::UpdateManager* updates = nullptr;
    // Null while the service has no upgrade manager: "No UpgradeManager instance".
    Upgrade::UpgradeManager* upgrades = nullptr;
    // Null when the service has no VPN module: "No VPNManager instance" ("CONNECTION_ERROR"
    // for login and connect).
    VPN::VPNManager* vpn = nullptr;
    // Null while the service runs without URL technologies: the "URLScheduler" routes then fail.
    URLScheduler* urlScheduler = nullptr;
};

} // namespace Tivor::ServiceAPI
