#include "IssueCatalogue.h"

#include "shell/SystemManagement.h"

#include <QCoreApplication>

namespace Tivor::Gui::IssueCatalogue {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

ProtectionIssueInfo make(ProtectionIssues priority, const char* title, const char* subtitle)
{
    ProtectionIssueInfo issue;
    issue.setPriority(priority);
    issue.setTitle(tr(title));
    issue.setSubtitle(tr(subtitle));
    return issue;
}

ProtectionIssueInfo restartIssue(const char* title)
{
    ProtectionIssueInfo issue = make(ISSUE_RESTART_REQUIRED, title, "You need to restart computer");
    issue.addAction(tr("Restart"), [] { SystemManagement::restartSystem(); });
    issue.addAction(tr("Later"), [] {});
    return issue;
}

} // namespace

ProtectionIssueInfo serviceNotWorking()
{
    ProtectionIssueInfo issue =
        make(ISSUE_SERVICE_NOT_WORKING, "The service is not working properly", "You need to restart computer");
    issue.addAction(tr("Restart"), [] { SystemManagement::restartSystem(); });
    issue.addAction(tr("Later"), [] {});
    return issue;
}

ProtectionIssueInfo serviceDisconnected(ProtectionIssueInfo::Action enable)
{
    ProtectionIssueInfo issue =
        make(ISSUE_SERVICE_DISCONNECTED, "Your computer is not protected", "Enable the permanent protection");
    issue.addAction(tr("Enable now"), std::move(enable));
    issue.addAction(tr("Later"), [] {});
    return issue;
}

ProtectionIssueInfo safeMode(ProtectionIssueInfo::Action disable)
{
    ProtectionIssueInfo issue = make(ISSUE_SAFE_MODE, "The service is not working properly",
                                     "Do you want to disable the protection with errors?");
    issue.addAction(tr("Ignore"), [] {});
    issue.addAction(tr("Disable now"), std::move(disable));
    return issue;
}

ProtectionIssueInfo kernelCannotLoad()
{
    return restartIssue("The kernel module cannot be loaded");
}

ProtectionIssueInfo engineNotLoaded()
{
    return restartIssue("The service is not working properly");
}

ProtectionIssueInfo kernelNotLoaded(ProtectionIssueInfo::Action load)
{
    ProtectionIssueInfo issue = make(ISSUE_KERNEL_NOT_LOADED, "Your computer is not protected",
                                     "Load the kernel module to enable the permanent protection");
    issue.addAction(tr("Load now"), std::move(load));
    issue.addAction(tr("Later"), [] {});
    return issue;
}

ProtectionIssueInfo protectionDisabled(ProtectionIssueInfo::Action enable)
{
    ProtectionIssueInfo issue =
        make(ISSUE_PROTECTION_DISABLED, "Your computer is not protected", "Enable the permanent protection");
    issue.addAction(tr("Enable now"), std::move(enable));
    issue.addAction(tr("Later"), [] {});
    return issue;
}

ProtectionIssueInfo serviceNeedsDiskAccess(const QString& productName, ProtectionIssueInfo::Action open)
{
    ProtectionIssueInfo issue;
    issue.setPriority(ISSUE_SERVICE_FDA);
    issue.setTitle(tr("%1 needs access to the disk in order to protect the computer.").arg(productName));
    issue.setSubtitle(tr("Please open the hard disk access preferences and assign full disk access permissions "
                         "to the \"Halvex\" app."));
    issue.addAction(tr("Open hard disk access preferences..."), std::move(open));
    return issue;
}

ProtectionIssueInfo kernelNeedsDiskAccess(const QString& productName, ProtectionIssueInfo::Action open,
                                          ProtectionIssueInfo::Action help)
{
    ProtectionIssueInfo issue;
    issue.setPriority(ISSUE_SEXT_FDA);
    issue.setCritical(true);
    issue.setTitle(tr("%1 needs access to the disk to protect the computer.").arg(productName));
    issue.setSubtitle(tr("Please open the hard disk access preferences and grant full disk access to the \"%1\" "
                         "application.")
                          .arg(QStringLiteral("<b>Halvex Service</b>")));
    issue.addAction(tr("Open hard disk access preferences..."), std::move(open));
    issue.addAction(tr("Help on this problem"), std::move(help));
    return issue;
}

ProtectionIssueInfo extensionBlocked(const QString& productName, ProtectionIssueInfo::Action open)
{
    ProtectionIssueInfo issue;
    issue.setPriority(ISSUE_SEXT_BLOCKED);
    issue.setTitle(tr("Your computer is unprotected."));
    issue.setSubtitle(tr("A required system extension has been blocked. To resolve the problem, open the Security "
                         "Preferences panel and allow the \"%1\" application.")
                          .arg(productName));
    issue.addAction(tr("Open Security Preferences panel"), std::move(open));
    return issue;
}

} // namespace Tivor::Gui::IssueCatalogue
