/*
 * Translates engine, protection and safe-mode state into entries of the issues list. Each handler
 * evaluates its state on construction and again on updateStatus, adding its issue in the bad state
 * and deleting it by priority in the good one. Repeating a state changes nothing, as the list
 * refuses a second issue of one priority and ignores deletion of an absent one.
 */
#include "StatusHandlers.h"

#include "IssueCatalogue.h"
#include "ProtectionIssuesList.h"
#include "backends/Configuration.h"
#include "backends/DiagnosticHandler.h"

#include <QDebug>

namespace Tivor::Gui {

namespace {

bool configured(const IssueSources& sources, const char* key)
{
    // Without a configuration every key reads as false.
    return sources.configuration != nullptr &&
           sources.configuration->getBool(QString::fromLatin1(key), Configuration::PROFILE_DEFAULT);
}

} // namespace

QivapiStatusHandler::QivapiStatusHandler(ProtectionIssuesList* list, IssueSources sources, QObject* parent)
    : QObject(parent)
    , _list(list)
    , _sources(std::move(sources))
{
    updateStatus();
}

void QivapiStatusHandler::updateStatus()
{
    // No diagnostics source counts as a module that is not loaded.
    qivapiHandler(_sources.diagnostics != nullptr && _sources.diagnostics->isQIVAPIModuleLoaded());
}

void QivapiStatusHandler::qivapiHandler(bool isConnected)
{
    if (isConnected) {
        _list->deleteFromQueue(ISSUE_RESTART_REQUIRED);
    } else {
        _list->addWithPriority(IssueCatalogue::engineNotLoaded());
    }
}

AVStatusHandler::AVStatusHandler(ProtectionIssuesList* list, IssueSources sources, QObject* parent)
    : QObject(parent)
    , _list(list)
    , _sources(std::move(sources))
{
    updateStatus();
}

void AVStatusHandler::updateStatus()
{
    avHandler(configured(_sources, "protection.av.enable"));
}

void AVStatusHandler::avHandler(bool enabled)
{
    // Checked ahead of enabled, so a product that becomes managed also loses an issue added
    // earlier.
    if (configured(_sources, "product.managed")) {
        qInfo() << "Skip setting avHandler error in managed products.";
        _list->deleteFromQueue(ISSUE_PROTECTION_DISABLED);
        return;
    }
    if (enabled) {
        _list->deleteFromQueue(ISSUE_PROTECTION_DISABLED);
        return;
    }
    // The callback captures the configuration pointer and not the handler, so the configuration
    // must outlive the issue. It writes the setting; the issue goes on the next avHandler or
    // updateStatus call that finds protection enabled.
    Configuration* configuration = _sources.configuration;
    _list->addWithPriority(IssueCatalogue::protectionDisabled([configuration] {
        if (configuration != nullptr) {
            configuration->setBool(QStringLiteral("protection.av.enable"), true, Configuration::PROFILE_DEFAULT);
        }
    }));
}

SafeModeHandler::SafeModeHandler(ProtectionIssuesList* list, IssueSources sources, QObject* parent)
    : QObject(parent)
    , _list(list)
    , _sources(std::move(sources))
{
    updateStatus();
}

void SafeModeHandler::updateStatus()
{
    if (configured(_sources, "diagnostic.safemode.status")) {
        // The action restarts nothing itself: it emits requestSafeRestart for a connected
        // receiver, and needs this handler to be alive.
        _list->addWithPriority(IssueCatalogue::safeMode([this] { emit requestSafeRestart(); }));
    } else {
        _list->deleteFromQueue(ISSUE_SAFE_MODE);
    }
}

} // namespace Tivor::Gui
