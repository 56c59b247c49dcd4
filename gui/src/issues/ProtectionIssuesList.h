#pragma once

#include "ProtectionIssueInfo.h"

#include <QObject>
#include <QQmlListProperty>

#include <memory>
#include <vector>

namespace Tivor::Gui {

// The protection issues the screens show: regular ones one at a time, critical ones in place,
// and one pending question. Each list is ordered by priority and holds a priority at most once.
class ProtectionIssuesList : public QObject {
    Q_OBJECT
    Q_PROPERTY(int regularIssuesCount READ regularIssuesCount NOTIFY issuesListChanged)
    Q_PROPERTY(QQmlListProperty<Tivor::Gui::ProtectionIssueInfo> criticalIssues READ criticalIssues
                   NOTIFY issuesListChanged)
public:
    explicit ProtectionIssuesList(QObject* parent = nullptr);
    ~ProtectionIssuesList() override;

    int regularIssuesCount() const { return static_cast<int>(_regular.size()); }
    int criticalIssuesCount() const { return static_cast<int>(_critical.size()); }
    QQmlListProperty<ProtectionIssueInfo> criticalIssues();

    Q_INVOKABLE bool getTopRegularIssue(Tivor::Gui::ProtectionIssueInfo* info) const;
    Q_INVOKABLE void action(int id);
    Q_INVOKABLE bool getEventAnswer(Tivor::Gui::ProtectionIssueInfo* info) const;
    Q_INVOKABLE void answerAction(int id);

    void addWithPriority(const ProtectionIssueInfo& issue);
    void addOrReplaceByPriority(const ProtectionIssueInfo& issue);
    void deleteFromQueue(ProtectionIssues priority);
    void setEventAnswer(const ProtectionIssueInfo& issue);

signals:
    void issuesListChanged();
    void requstNotificationWindow();

private:
    using Issues = std::vector<std::unique_ptr<ProtectionIssueInfo>>;

    static void runAction(const ProtectionIssueInfo& issue, int id);

    Issues _regular;
    Issues _critical;
    ProtectionIssueInfo _event;
};

} // namespace Tivor::Gui
