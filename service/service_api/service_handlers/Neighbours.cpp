/*
 * Lets the request handlers reach shared managers through replaceable pointers. Each getter
 * returns the object its setter stored, or the process-wide default while the pointer is null. The
 * pointers are atomic but own nothing: whoever sets one must keep the object alive while it is
 * installed and while references already handed out are in use.
 */
#include "Neighbours.h"

#include <Tivor/ActionDecisionManager.h>
#include <Tivor/AutoDiagnostics.h>
#include <Tivor/Configuration/ConfigurationManager.h>
#include <Tivor/ScanManager.h>

#include <atomic>

namespace Tivor::ServiceAPI::Neighbours {

namespace {

std::atomic<Configuration::IConfigurationManager*> configurationInUse{nullptr};
std::atomic<AutoDiagnostics*> autoDiagnosticsInUse{nullptr};
std::atomic<IDecisionResume*> decisionResumeInUse{nullptr};

class ScanManagerDecisionResume final : public IDecisionResume {
public:
    void processPostponedSample(uint32_t eventId, const std::string& actionId) override
    {
        // Looked up on each call, so a manager set later is still found; with none, the answer is
        // dropped silently.
        if (ActionDecisionManager* manager = ScanManager::instance().getActionDecisionManager()) {
            manager->processPostponedSample(static_cast<int>(eventId), actionId);
        }
    }
};

} // namespace

Configuration::IConfigurationManager& configuration()
{
    // Loaded once, so the null test and the dereference see the same pointer even if a setter runs
    // in between.
    Configuration::IConfigurationManager* manager = configurationInUse.load();
    return manager != nullptr ? *manager : Configuration::ConfigurationManager::instance();
}

void setConfiguration(Configuration::IConfigurationManager* manager)
{
    configurationInUse.store(manager);
}

AutoDiagnostics& autoDiagnostics()
{
    AutoDiagnostics* diagnostics = autoDiagnosticsInUse.load();
    return diagnostics != nullptr ? *diagnostics : AutoDiagnostics::instance();
}

void setAutoDiagnostics(AutoDiagnostics* diagnostics)
{
    autoDiagnosticsInUse.store(diagnostics);
}

IDecisionResume& decisionResume()
{
    static ScanManagerDecisionResume processDefault;
    IDecisionResume* resume = decisionResumeInUse.load();
    return resume != nullptr ? *resume : processDefault;
}

void setDecisionResume(IDecisionResume* resume)
{
    decisionResumeInUse.store(resume);
}

} // namespace Tivor::ServiceAPI::Neighbours
