#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace Tivor::Gui {

// The identity of a protection issue and its priority: a lower value sorts first.
enum ProtectionIssues {
    ISSUE_SERVICE_NOT_WORKING = 0,
    ISSUE_SERVICE_DISCONNECTED = 1,
    ISSUE_SAFE_MODE = 2,
    ISSUE_SEXT_BLOCKED = 3,
    ISSUE_RESTART_REQUIRED = 4,
    ISSUE_KERNEL_NOT_LOADED = 5,
    ISSUE_PROTECTION_DISABLED = 10,
    ISSUE_SERVICE_FDA = 11,
    ISSUE_SEXT_FDA = 12,
};

// One condition that leaves the computer unprotected, with the actions the user can take.
class ProtectionIssueInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString additionalInfo READ additionalInfo CONSTANT)
    Q_PROPERTY(QStringList actionNamesList READ actionNamesList CONSTANT)
public:
    using Action = std::function<void()>;

    explicit ProtectionIssueInfo(QObject* parent = nullptr);
    ProtectionIssueInfo(const ProtectionIssueInfo& other);
    ProtectionIssueInfo& operator=(const ProtectionIssueInfo& other);
    ~ProtectionIssueInfo() override = default;

    // Issues are one and the same when their priorities are.
    bool operator==(const ProtectionIssueInfo& other) const { return _priority == other._priority; }

    QString title() const { return _title; }
    QString subtitle() const { return _subtitle; }
    QString additionalInfo() const { return _additionalInfo; }
    QStringList actionNamesList() const { return _actionNamesList; }
    const QList<Action>& actions() const { return _actions; }
    ProtectionIssues priority() const { return _priority; }
    bool critical() const { return _critical; }

    void setTitle(const QString& title) { _title = title; }
    void setSubtitle(const QString& subtitle) { _subtitle = subtitle; }
    void setAdditionalInfo(const QString& info) { _additionalInfo = info; }
    void setPriority(ProtectionIssues priority) { _priority = priority; }
    void setCritical(bool critical) { _critical = critical; }
    // Adds a button: its label and what choosing it does (an empty action does nothing).
    void addAction(const QString& name, Action action);

    Q_INVOKABLE void execAction(int id);

private:
    QString _title;
    QString _subtitle;
    QString _additionalInfo;
    QStringList _actionNamesList;
    QList<Action> _actions;
    ProtectionIssues _priority = ISSUE_SERVICE_NOT_WORKING;
    bool _critical = false;
};

} // namespace Tivor::Gui
