/*
 * Turns the state of the kernel module and its system extension into issues on the list.
 * kernelHandler is the central decision: a loaded module clears the issues, otherwise the
 * extension's state selects an offer to load, a request to restart or a question about approval.
 * The offer's action runs kernelLauncher, whose result leads to the same handleExt functions.
 * While a poll timer runs, timerEvent waits for the approval to be settled and then lets
 * kernelHandler decide afresh.
 */
#include "KernelStatusHandler.h"

#include "IssueCatalogue.h"
#include "ProtectionIssuesList.h"
#include "backends/DiagnosticHandler.h"
#include "shell/ProductTypeHandler.h"
#include "shell/SystemManagement.h"

#include <QDebug>
#include <QTimerEvent>

namespace Tivor::Gui {

KernelStatusHandler::KernelStatusHandler(ProtectionIssuesList* list, IssueSources sources, QObject* parent)
    : QObject(parent)
    , _list(list)
    , _sources(std::move(sources))
{
    kernelHandler();
    if (_sources.productType != nullptr) {
        connect(_sources.productType, &ProductTypeHandler::productNameChanged, this,
                &KernelStatusHandler::updateStatus);
    }
}

QString KernelStatusHandler::productName() const
{
    return _sources.productType != nullptr ? _sources.productType->productName() : QString();
}

void KernelStatusHandler::updateStatus()
{
    kernelHandler();
}

void KernelStatusHandler::kernelHandler()
{
    const bool loaded = _sources.diagnostics != nullptr && _sources.diagnostics->isKernelModuleLoaded();
    const SystemManagement::SEXT_STATUS extension = SystemManagement::getSextStatus();
    // A loaded module settles the matter, whatever the extension's state says.
    if (loaded) {
        handleExtLoaded();
        return;
    }
    switch (extension) {
    case SystemManagement::SEXT_NOT_FOUND:
        handleExtNotLoaded();
        break;
    // The extension is active and yet the module isn't loaded, so another attempt to load is not
    // offered; the user is asked to restart.
    case SystemManagement::SEXT_ACTIVE:
        handleExtCantBeLoaded();
        break;
    case SystemManagement::SEXT_WAITING_FOR_APPROVAL:
        handleExtBlocked();
        break;
    default:
        qDebug() << "Got invalid SEXT status";
        break;
    }
}

void KernelStatusHandler::handleExtLoaded()
{
    // -1 stands for no timer, and resetting it lets openSecurityPreferences start a new one later.
    if (_timerId != -1) {
        killTimer(_timerId);
        _timerId = -1;
    }
    _list->deleteFromQueue(ISSUE_KERNEL_NOT_LOADED);
    _list->deleteFromQueue(ISSUE_SEXT_BLOCKED);
    _list->deleteFromQueue(ISSUE_RESTART_REQUIRED);
}

void KernelStatusHandler::handleExtNotLoaded()
{
    _list->addOrReplaceByPriority(IssueCatalogue::kernelNotLoaded([this] { kernelLauncher(); }));
}

void KernelStatusHandler::handleExtCantBeLoaded()
{
    _list->addWithPriority(IssueCatalogue::kernelCannotLoad());
}

void KernelStatusHandler::handleExtBlocked()
{
    _list->setEventAnswer(IssueCatalogue::extensionBlocked(productName(), [this] { openSecurityPreferences(false); }));
    emit _list->requstNotificationWindow();
}

void KernelStatusHandler::kernelLauncher()
{
    // The loader's answer for an extension that waits for the user's approval.
    constexpr int WaitingForApproval = 27;
    const int result = SystemManagement::performSysCom(SystemManagement::LOAD_KEXT);
    if (result == WaitingForApproval) {
        handleExtBlocked();
    } else if (result == 0) {
        // A result of 0 doesn't prove that the extension was approved, so its state is read again
        // before the issues are cleared.
        if (SystemManagement::getSextStatus() != SystemManagement::SEXT_WAITING_FOR_APPROVAL) {
            handleExtLoaded();
        } else {
            // The offer to load goes first, since the question about approval now takes its place.
            _list->deleteFromQueue(ISSUE_KERNEL_NOT_LOADED);
            handleExtBlocked();
        }
    } else {
        handleExtCantBeLoaded();
    }
}

void KernelStatusHandler::openSecurityPreferences(bool poll)
{
    SystemManagement::performSysCom(SystemManagement::CALL_SYS_WIND_GENERAL);
    // Repeated calls keep the running timer, so at most one poll is active.
    if (poll && _timerId == -1) {
        _timerId = startTimer(ExtensionPollMs);
    }
}

void KernelStatusHandler::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != _timerId) {
        return;
    }
    qDebug() << "Checking if SEXT is allowed yet";
    // Any state other than waiting ends the poll, not just an approval. kernelHandler then finds
    // out which one it is, so an active extension without a loaded module leads to the restart
    // issue.
    if (SystemManagement::getSextStatus() != SystemManagement::SEXT_WAITING_FOR_APPROVAL) {
        killTimer(_timerId);
        _timerId = -1;
        _list->deleteFromQueue(ISSUE_SEXT_BLOCKED);
        kernelHandler();
    }
}

} // namespace Tivor::Gui
