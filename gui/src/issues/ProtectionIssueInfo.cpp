/*
 * Holds an issue's labels and callbacks in step, copies both along with its texts, and runs a
 * callback by the index of its label.
 */
#include "ProtectionIssueInfo.h"

#include <QDebug>

namespace Tivor::Gui {

ProtectionIssueInfo::ProtectionIssueInfo(QObject* parent)
    : QObject(parent)
{
}

// QObject cannot be copied, so the base starts fresh: the copy has no parent and none of the
// source's signal connections.
ProtectionIssueInfo::ProtectionIssueInfo(const ProtectionIssueInfo& other)
    : QObject(nullptr)
{
    *this = other;
}

ProtectionIssueInfo& ProtectionIssueInfo::operator=(const ProtectionIssueInfo& other)
{
    if (this != &other) {
        _title = other._title;
        _subtitle = other._subtitle;
        _additionalInfo = other._additionalInfo;
        _actionNamesList = other._actionNamesList;
        _actions = other._actions;
        _priority = other._priority;
        _critical = other._critical;
    }
    return *this;
}

void ProtectionIssueInfo::addAction(const QString& name, Action action)
{
    _actionNamesList.append(name);
    _actions.append(std::move(action));
}

void ProtectionIssueInfo::execAction(int id)
{
    if (id < 0 || id >= _actions.size()) {
        qDebug() << "Invalid action id " << id;
        return;
    }
    qDebug() << "Executing action " << id << "(" << _actionNamesList.value(id) << ")";
    // Calling an empty std::function throws std::bad_function_call, so a label added without an
    // action is skipped here.
    if (_actions[id]) {
        _actions[id]();
    }
}

} // namespace Tivor::Gui
