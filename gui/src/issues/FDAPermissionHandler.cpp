/*
 * Keeps two entries of the issue list in step with the diagnostics: missing disk access of the
 * service and of the kernel module. Each update slot asks the diagnostics afresh, then either
 * removes its issue or puts a newly built one in place of the old. Both slots run at construction
 * and again when the product name changes, since the name is part of the titles. The stored
 * actions lead back to requestFDA, so this object has to be alive when they run.
 */
#include "FDAPermissionHandler.h"

#include "IssueCatalogue.h"
#include "ProtectionIssuesList.h"
#include "backends/DiagnosticHandler.h"
#include "shell/ProductTypeHandler.h"
#include "shell/SystemManagement.h"
#include "shell/TivorURLRedirector.h"

#include <QDebug>

namespace Tivor::Gui {

FDAPermissionHandler::FDAPermissionHandler(ProtectionIssuesList* list, IssueSources sources, QObject* parent)
    : QObject(parent)
    , _list(list)
    , _sources(std::move(sources))
{
    updateHxStatus();
    updateSextStatus();
    if (_sources.productType != nullptr) {
        connect(_sources.productType, &ProductTypeHandler::productNameChanged, this,
                &FDAPermissionHandler::updateHxStatus);
        connect(_sources.productType, &ProductTypeHandler::productNameChanged, this,
                &FDAPermissionHandler::updateSextStatus);
    }
}

QString FDAPermissionHandler::productName() const
{
    return _sources.productType != nullptr ? _sources.productType->productName() : QString();
}

void FDAPermissionHandler::updateHxStatus()
{
    // Without a diagnostics back-end nothing is known to be lacking, so the issue is withdrawn,
    // just as when access is granted.
    if (_sources.diagnostics == nullptr || !_sources.diagnostics->isFDANeeded()) {
        _list->deleteFromQueue(ISSUE_SERVICE_FDA);
        return;
    }
    _list->addOrReplaceByPriority(
        IssueCatalogue::serviceNeedsDiskAccess(productName(), [this] { requestFDA(ISSUE_SERVICE_FDA); }));
}

void FDAPermissionHandler::updateSextStatus()
{
    qInfo() << "Recalculating if SEXT FDA needed!";
    if (_sources.diagnostics == nullptr || !_sources.diagnostics->isKernelModuleFDANeeded()) {
        _list->deleteFromQueue(ISSUE_SEXT_FDA);
        return;
    }
    // Copied to a local so that the help action holds only the configuration pointer and not this
    // handler.
    Configuration* configuration = _sources.configuration;
    _list->addOrReplaceByPriority(IssueCatalogue::kernelNeedsDiskAccess(
        productName(), [this] { requestFDA(ISSUE_SEXT_FDA); },
        [configuration] {
            TivorURLRedirector redirector(configuration);
            redirector.redirectTo(QStringLiteral("SupportCard"), QVariantMap{{QStringLiteral("id"), "700079"}});
        }));
}

void FDAPermissionHandler::requestFDA(ProtectionIssues issue)
{
    // Only opens the preferences and grants nothing. The service's issue is dropped at once, and
    // the next updateHxStatus brings it back if access is still lacking.
    SystemManagement::performSysCom(SystemManagement::CALL_SYS_WIND_FDA);
    // The kernel module's issue stays until its access is found granted.
    if (issue != ISSUE_SEXT_FDA) {
        _list->deleteFromQueue(issue);
    }
}

} // namespace Tivor::Gui
