// The protection-issues list: ordering by priority, refusal of repeats, replacement in place,
// and actions that run only for valid ids.
#include "ProtectionIssuesList.h"

#include "LogCapture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace Tivor::Gui;
using namespace Tivor::Gui::Testing;

// Builds an issue without actions; an empty title becomes one made from the priority number, such
// as "issue 4" for ISSUE_RESTART_REQUIRED.
ProtectionIssueInfo issue(ProtectionIssues priority, const QString& title = {}, bool critical = false)
{
    ProtectionIssueInfo info;
    info.setPriority(priority);
    info.setTitle(title.isEmpty() ? QString("issue %1").arg(priority) : title);
    info.setCritical(critical);
    return info;
}

// The regular issues' priorities, front first; empties the regular list.
QList<int> drainRegular(ProtectionIssuesList& list)
{
    QList<int> order;
    ProtectionIssueInfo top;
    // Each pass deletes the priority just read from the front, so the loop ends when the regular
    // list is empty. deleteFromQueue searches the regular list first, so a critical issue of the
    // same priority is not taken instead.
    while (list.getTopRegularIssue(&top)) {
        order.append(top.priority());
        list.deleteFromQueue(top.priority());
    }
    return order;
}

TEST(ProtectionIssuesList, KeepsRegularIssuesInPriorityOrder)
{
    ProtectionIssuesList list;
    QSignalSpy changed(&list, &ProtectionIssuesList::issuesListChanged);
    // Added as 10, 1, 4, the list grows from 10 to 1, 10 and then 1, 4, 10, with one signal per
    // insertion.
    list.addWithPriority(issue(ISSUE_PROTECTION_DISABLED));
    list.addWithPriority(issue(ISSUE_SERVICE_DISCONNECTED));
    list.addWithPriority(issue(ISSUE_RESTART_REQUIRED));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(list.regularIssuesCount(), 3);
    EXPECT_EQ(list.criticalIssuesCount(), 0);

    ProtectionIssueInfo top;
    ASSERT_TRUE(list.getTopRegularIssue(&top));
    EXPECT_EQ(top.priority(), ISSUE_SERVICE_DISCONNECTED);
    EXPECT_EQ(drainRegular(list), (QList<int>{1, 4, 10}));
}

TEST(ProtectionIssuesList, ASecondIssueOfOnePriorityIsRefused)
{
    ProtectionIssuesList list;
    list.addWithPriority(issue(ISSUE_RESTART_REQUIRED, "kernel"));
    // Created after the first insertion, so a count of 0 speaks for the refused issue alone.
    QSignalSpy changed(&list, &ProtectionIssuesList::issuesListChanged);
    LogCapture log;
    list.addWithPriority(issue(ISSUE_RESTART_REQUIRED, "engine"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(log.contains("Already in list!"));
    ProtectionIssueInfo top;
    ASSERT_TRUE(list.getTopRegularIssue(&top));
    EXPECT_EQ(top.title(), "kernel");
}

TEST(ProtectionIssuesList, ReplacesTextsInPlace)
{
    ProtectionIssuesList list;
    list.addWithPriority(issue(ISSUE_SERVICE_DISCONNECTED));
    list.addWithPriority(issue(ISSUE_KERNEL_NOT_LOADED, "old"));
    QSignalSpy changed(&list, &ProtectionIssuesList::issuesListChanged);
    list.addOrReplaceByPriority(issue(ISSUE_KERNEL_NOT_LOADED, "new"));
    // One signal for the replacement, and the count stays 2 because issue 5 was overwritten, not
    // added beside the old one.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(list.regularIssuesCount(), 2);
    // Issue 1 sorts ahead of 5 and has to go before the replaced text can be read at the front.
    list.deleteFromQueue(ISSUE_SERVICE_DISCONNECTED);
    ProtectionIssueInfo top;
    ASSERT_TRUE(list.getTopRegularIssue(&top));
    EXPECT_EQ(top.title(), "new");

    // Not there yet: it is added.
    list.addOrReplaceByPriority(issue(ISSUE_SEXT_FDA, "critical", true));
    EXPECT_EQ(list.criticalIssuesCount(), 1);
}

TEST(ProtectionIssuesList, OnlyCriticalIssuesReachTheCriticalList)
{
    ProtectionIssuesList list;
    list.addWithPriority(issue(ISSUE_SERVICE_FDA));
    list.addWithPriority(issue(ISSUE_SEXT_FDA, "disk", true));
    EXPECT_EQ(list.regularIssuesCount(), 1);
    EXPECT_EQ(list.criticalIssuesCount(), 1);
    QQmlListProperty<ProtectionIssueInfo> critical = list.criticalIssues();
    ASSERT_EQ(critical.count(&critical), 1);
    EXPECT_EQ(critical.at(&critical, 0)->priority(), ISSUE_SEXT_FDA);
    EXPECT_EQ(critical.at(&critical, 0)->title(), "disk");
    // Index 1 is one past the single entry and gives null instead of reading beyond the vector.
    EXPECT_EQ(critical.at(&critical, 1), nullptr);

    QSignalSpy changed(&list, &ProtectionIssuesList::issuesListChanged);
    list.deleteFromQueue(ISSUE_SEXT_FDA);
    // The second deletion finds nothing and emits nothing, hence one signal in total.
    list.deleteFromQueue(ISSUE_SEXT_FDA);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(list.criticalIssuesCount(), 0);
}

TEST(ProtectionIssuesList, ActionsRunOnlyForValidIds)
{
    ProtectionIssuesList list;
    int enabled = 0;
    ProtectionIssueInfo first = issue(ISSUE_SERVICE_DISCONNECTED);
    // The labels get ids 0 and 1 in the order added; id 1 has an empty callback, so it is in range
    // yet cannot run.
    first.addAction("Enable now", [&enabled] { ++enabled; });
    first.addAction("Later", {});
    list.addWithPriority(first);

    LogCapture log;
    list.action(0);
    EXPECT_EQ(enabled, 1);
    // With two actions, 2 is the first id past the end and -1 lies below the range; both leave the
    // counter at 1.
    list.action(2);
    list.action(-1);
    EXPECT_EQ(enabled, 1);
    EXPECT_TRUE(log.contains("returned value with wrong id"));
    list.action(1);
    EXPECT_TRUE(log.contains(" : No action available"));
    // Running an action never removes its issue.
    EXPECT_EQ(list.regularIssuesCount(), 1);

    // No pending event: every id is wrong and nothing runs.
    list.answerAction(0);
    ProtectionIssueInfo event;
    EXPECT_FALSE(list.getEventAnswer(&event));
    EXPECT_EQ(enabled, 1);

    // The list holds a copy of first, but both callbacks refer to the same counter, so this direct
    // run raises it from 1 to 2; id 5 is rejected and logged.
    first.execAction(0);
    first.execAction(5);
    EXPECT_EQ(enabled, 2);
    EXPECT_TRUE(log.contains("Invalid action id "));
}

TEST(ProtectionIssuesList, ThePendingEventStaysAfterItsAnswer)
{
    ProtectionIssuesList list;
    int opened = 0;
    ProtectionIssueInfo event = issue(ISSUE_SEXT_BLOCKED, "Your computer is unprotected.");
    event.addAction("Open Security Preferences panel", [&opened] { ++opened; });
    list.setEventAnswer(event);
    // Answering runs the callback but does not clear the event, so getEventAnswer still returns it
    // with its title and labels.
    list.answerAction(0);
    EXPECT_EQ(opened, 1);
    ProtectionIssueInfo copy;
    ASSERT_TRUE(list.getEventAnswer(&copy));
    EXPECT_EQ(copy.title(), "Your computer is unprotected.");
    EXPECT_EQ(copy.actionNamesList(), QStringList{"Open Security Preferences panel"});
    EXPECT_EQ(list.regularIssuesCount() + list.criticalIssuesCount(), 0);
}

TEST(ProtectionIssuesList, WithoutRegularIssuesThereIsNoTop)
{
    ProtectionIssuesList list;
    list.addWithPriority(issue(ISSUE_SEXT_FDA, "disk", true));
    // Filled beforehand to show that a failed getTopRegularIssue leaves the caller's object as it
    // was.
    ProtectionIssueInfo top = issue(ISSUE_SAFE_MODE, "kept");
    EXPECT_FALSE(list.getTopRegularIssue(&top));
    EXPECT_EQ(top.title(), "kept");
    LogCapture log;
    // The critical issue is no substitute: action looks at the regular list, finds it empty and
    // logs that.
    list.action(0);
    EXPECT_TRUE(log.contains("returned empty value from protection issue list"));
}

} // namespace
