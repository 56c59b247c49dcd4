/*
 * Declares the builders of the protection issues; each call returns a new, independent value that
 * the handlers then put into the list, with callbacks supplied where an action needs the handler.
 */
#pragma once

#include "ProtectionIssueInfo.h"

namespace Tivor::Gui::IssueCatalogue {

// The issues as the user reads them, translated at the moment they are built.
ProtectionIssueInfo serviceNotWorking();
ProtectionIssueInfo serviceDisconnected(ProtectionIssueInfo::Action enable);
ProtectionIssueInfo safeMode(ProtectionIssueInfo::Action disable);
ProtectionIssueInfo kernelCannotLoad();
ProtectionIssueInfo engineNotLoaded();
ProtectionIssueInfo kernelNotLoaded(ProtectionIssueInfo::Action load);
ProtectionIssueInfo protectionDisabled(ProtectionIssueInfo::Action enable);
ProtectionIssueInfo serviceNeedsDiskAccess(const QString& productName, ProtectionIssueInfo::Action open);
// open becomes action 0 and help action 1; unlike the other issues built here, this one is marked
// critical.
ProtectionIssueInfo kernelNeedsDiskAccess(const QString& productName, ProtectionIssueInfo::Action open,
                                          ProtectionIssueInfo::Action help);
ProtectionIssueInfo extensionBlocked(const QString& productName, ProtectionIssueInfo::Action open);

} // namespace Tivor::Gui::IssueCatalogue
