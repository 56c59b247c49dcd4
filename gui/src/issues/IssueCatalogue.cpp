/*
 * Builds each protection issue as a complete value: a priority, a translated title and subtitle,
 * and the actions offered as buttons. Plain issues go through make, those that ask for a restart
 * under a common priority go through restartIssue, and those with a name in their text are put
 * together by hand. The handlers pass in callbacks for work that needs their own state, while
 * restarting the computer is called directly. No state is kept here, so a change of language or
 * product name shows only once an issue is built again.
 */
#include "IssueCatalogue.h"

#include "shell/SystemManagement.h"

#include <QCoreApplication>

namespace Tivor::Gui::IssueCatalogue {

namespace {

// The texts are marked in the context they are looked up in, so that the translation tools
// find them where the running console asks for them.
QString translated(const char* text)
{
    // The context has to match the one given to QT_TRANSLATE_NOOP at the call sites. With another
    // context the lookup would find nothing and return the source text.
    return QCoreApplication::translate("QObject", text);
}

// Takes source texts that are marked but not yet translated; passing an already translated text
// would look it up a second time. It adds no actions, so the caller appends them in the order the
// user is to see.
ProtectionIssueInfo make(ProtectionIssues priority, const char* title, const char* subtitle)
{
    ProtectionIssueInfo issue;
    issue.setPriority(priority);
    issue.setTitle(translated(title));
    issue.setSubtitle(translated(subtitle));
    return issue;
}

// Both callers get the same priority, ISSUE_RESTART_REQUIRED, and differ only in the title.
// Removing by that priority therefore doesn't distinguish a kernel module that cannot load from an
// engine that is down.
ProtectionIssueInfo restartIssue(const char* title)
{
    ProtectionIssueInfo issue
        = make(ISSUE_RESTART_REQUIRED, title, QT_TRANSLATE_NOOP("QObject", "You need to restart computer"));
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Restart")), [] { SystemManagement::restartSystem(); });
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Later")), [] {});
    return issue;
}

} // namespace

// Reads like engineNotLoaded but carries its own priority, so the two can be queued and withdrawn
// independently.
ProtectionIssueInfo serviceNotWorking()
{
    ProtectionIssueInfo issue
        = make(ISSUE_SERVICE_NOT_WORKING, QT_TRANSLATE_NOOP("QObject", "The service is not working properly"),
            QT_TRANSLATE_NOOP("QObject", "You need to restart computer"));
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Restart")), [] { SystemManagement::restartSystem(); });
    // The empty callback gives the button a valid action that does nothing by itself.
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Later")), [] {});
    return issue;
}

ProtectionIssueInfo serviceDisconnected(ProtectionIssueInfo::Action enable)
{
    ProtectionIssueInfo issue
        = make(ISSUE_SERVICE_DISCONNECTED, QT_TRANSLATE_NOOP("QObject", "Your computer is not protected"),
            QT_TRANSLATE_NOOP("QObject", "Enable the permanent protection"));
    // Actions are run by index, so their order is part of the contract: execAction(0) enables the
    // protection here.
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Enable now")), std::move(enable));
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Later")), [] {});
    return issue;
}

ProtectionIssueInfo safeMode(ProtectionIssueInfo::Action disable)
{
    ProtectionIssueInfo issue
        = make(ISSUE_SAFE_MODE, QT_TRANSLATE_NOOP("QObject", "The service is not working properly"),
            QT_TRANSLATE_NOOP("QObject", "Do you want to disable the protection with errors?"));
    // The harmless choice comes first in this issue, unlike in the others, so disabling is action
    // 1 and not action 0.
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Ignore")), [] {});
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Disable now")), std::move(disable));
    return issue;
}

ProtectionIssueInfo kernelCannotLoad()
{
    return restartIssue(QT_TRANSLATE_NOOP("QObject", "The kernel module cannot be loaded"));
}

ProtectionIssueInfo engineNotLoaded()
{
    return restartIssue(QT_TRANSLATE_NOOP("QObject", "The service is not working properly"));
}

ProtectionIssueInfo kernelNotLoaded(ProtectionIssueInfo::Action load)
{
    ProtectionIssueInfo issue
        = make(ISSUE_KERNEL_NOT_LOADED, QT_TRANSLATE_NOOP("QObject", "Your computer is not protected"),
            QT_TRANSLATE_NOOP("QObject", "Load the kernel module to enable the permanent protection"));
    // KernelStatusHandler passes its kernelLauncher as this callback, so the outcome of loading
    // decides which issue follows.
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Load now")), std::move(load));
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Later")), [] {});
    return issue;
}

ProtectionIssueInfo protectionDisabled(ProtectionIssueInfo::Action enable)
{
    ProtectionIssueInfo issue
        = make(ISSUE_PROTECTION_DISABLED, QT_TRANSLATE_NOOP("QObject", "Your computer is not protected"),
            QT_TRANSLATE_NOOP("QObject", "Enable the permanent protection"));
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Enable now")), std::move(enable));
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Later")), [] {});
    return issue;
}

ProtectionIssueInfo serviceNeedsDiskAccess(const QString& productName, ProtectionIssueInfo::Action open)
{
    ProtectionIssueInfo issue;
    issue.setPriority(ISSUE_SERVICE_FDA);
    // The name is filled in after translation, because the lookup key is the text that still
    // contains %1. make can't be used here, as it translates and stores the title in one step.
    issue.setTitle(
        translated(QT_TRANSLATE_NOOP("QObject", "%1 needs access to the disk in order to protect the computer."))
            .arg(productName));
    issue.setSubtitle(translated(QT_TRANSLATE_NOOP("QObject",
        "Please open the hard disk access preferences and assign full disk access permissions "
        "to the \"Halvex\" app.")));
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Open hard disk access preferences...")), std::move(open));
    return issue;
}

ProtectionIssueInfo kernelNeedsDiskAccess(
    const QString& productName, ProtectionIssueInfo::Action open, ProtectionIssueInfo::Action help)
{
    ProtectionIssueInfo issue;
    issue.setPriority(ISSUE_SEXT_FDA);
    // Puts the issue among the critical ones: the list counts it there and not with the regular
    // issues.
    issue.setCritical(true);
    issue.setTitle(translated(QT_TRANSLATE_NOOP("QObject", "%1 needs access to the disk to protect the computer."))
                       .arg(productName));
    issue.setSubtitle(
        translated(QT_TRANSLATE_NOOP("QObject",
                       "Please open the hard disk access preferences and grant full disk access to the \"%1\" "
                       "application."))
            .arg(QStringLiteral("<b>Halvex Service</b>")));
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Open hard disk access preferences...")), std::move(open));
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Help on this problem")), std::move(help));
    return issue;
}

// The product name goes into the subtitle here, not into the title as in the two disk access
// issues, because the user has to find that name in the preferences panel.
ProtectionIssueInfo extensionBlocked(const QString& productName, ProtectionIssueInfo::Action open)
{
    ProtectionIssueInfo issue;
    issue.setPriority(ISSUE_SEXT_BLOCKED);
    issue.setTitle(translated(QT_TRANSLATE_NOOP("QObject", "Your computer is unprotected.")));
    issue.setSubtitle(
        translated(QT_TRANSLATE_NOOP("QObject",
                       "A required system extension has been blocked. To resolve the problem, open the Security "
                       "Preferences panel and allow the \"%1\" application."))
            .arg(productName));
    issue.addAction(translated(QT_TRANSLATE_NOOP("QObject", "Open Security Preferences panel")), std::move(open));
    return issue;
}

} // namespace Tivor::Gui::IssueCatalogue
