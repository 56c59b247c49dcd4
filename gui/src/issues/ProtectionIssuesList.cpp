/*
 * Keeps issues in two vectors sorted by ascending priority value, regular and critical, and a
 * pending event apart from them. Adding or replacing copies the caller's issue into objects the
 * vectors own, and a change to either vector emits issuesListChanged so bound screens read again.
 * Actions come from the front regular issue or from the pending event; both paths end in
 * runAction, which checks the id and the callback.
 */
#include "ProtectionIssuesList.h"

#include <QDebug>

#include <algorithm>

namespace Tivor::Gui {

namespace {

using Issues = std::vector<std::unique_ptr<ProtectionIssueInfo>>;

Issues::iterator findPriority(Issues& issues, ProtectionIssues priority)
{
    return std::find_if(issues.begin(), issues.end(),
                        [priority](const auto& issue) { return issue->priority() == priority; });
}

} // namespace

ProtectionIssuesList::ProtectionIssuesList(QObject* parent)
    : QObject(parent)
{
}

ProtectionIssuesList::~ProtectionIssuesList() = default;

QQmlListProperty<ProtectionIssueInfo> ProtectionIssuesList::criticalIssues()
{
    // The property points at _critical itself, so its callbacks read the live vector and it must
    // not outlive this object. With no append or clear callback, QML can read the list but not
    // alter it.
    return QQmlListProperty<ProtectionIssueInfo>(
        this, &_critical,
        [](QQmlListProperty<ProtectionIssueInfo>* list) {
            return static_cast<int>(static_cast<Issues*>(list->data)->size());
        },
        [](QQmlListProperty<ProtectionIssueInfo>* list, int index) -> ProtectionIssueInfo* {
            auto* issues = static_cast<Issues*>(list->data);
            if (index < 0 || static_cast<size_t>(index) >= issues->size()) {
                return nullptr;
            }
            return (*issues)[static_cast<size_t>(index)].get();
        });
}

void ProtectionIssuesList::addWithPriority(const ProtectionIssueInfo& issue)
{
    Issues& issues = issue.critical() ? _critical : _regular;
    const ProtectionIssues priority = issue.priority();
    if (issues.empty()) {
        qDebug() << "Inserting with priority " << priority;
        issues.push_back(std::make_unique<ProtectionIssueInfo>(issue));
        emit issuesListChanged();
        return;
    }
    // A repeat keeps the older issue with its texts and emits nothing; addOrReplaceByPriority is
    // the way to refresh them.
    if (findPriority(issues, priority) != issues.end()) {
        qDebug() << "Already in list!";
        return;
    }
    qDebug() << "Searching the place to insert " << priority;
    // Stops at the first larger value, which keeps ascending order: adding 5 to 1, 4, 10 finds 10
    // and inserts at position 2. With no larger value, place is end() and insert appends.
    const auto place = std::find_if(issues.begin(), issues.end(),
                                    [priority](const auto& member) { return member->priority() > priority; });
    if (place == issues.end()) {
        qDebug() << "Inserted in last position";
    } else {
        qDebug() << "Inserted in " << (place - issues.begin()) << " position";
    }
    issues.insert(place, std::make_unique<ProtectionIssueInfo>(issue));
    emit issuesListChanged();
}

void ProtectionIssuesList::addOrReplaceByPriority(const ProtectionIssueInfo& issue)
{
    for (Issues* issues : {&_regular, &_critical}) {
        // Assigning through the pointer keeps the object and its place, so a pointer obtained from
        // criticalIssues stays valid.
        const auto found = findPriority(*issues, issue.priority());
        if (found != issues->end()) {
            **found = issue;
            qDebug() << "Replaced old issue at " << (found - issues->begin())
                     << " position with new by priority " << issue.priority();
            emit issuesListChanged();
            return;
        }
    }
    qDebug() << "Currently no issues with priority " << issue.priority();
    addWithPriority(issue);
}

void ProtectionIssuesList::deleteFromQueue(ProtectionIssues priority)
{
    for (Issues* issues : {&_regular, &_critical}) {
        const auto found = findPriority(*issues, priority);
        if (found != issues->end()) {
            // Taken before erase, which invalidates the iterator and destroys the issue.
            const auto position = found - issues->begin();
            issues->erase(found);
            qDebug() << "Deleted from " << position << " position with priority " << priority;
            emit issuesListChanged();
            return;
        }
    }
}

// A null info merely asks whether there is one; on false, info is left untouched.
bool ProtectionIssuesList::getTopRegularIssue(ProtectionIssueInfo* info) const
{
    if (_regular.empty()) {
        qDebug() << "List contains no regular issues! Failed to get last event! ";
        return false;
    }
    if (info != nullptr) {
        *info = *_regular.front();
    }
    return true;
}

void ProtectionIssuesList::action(int id)
{
    // A copy keeps the callback alive even if running it removes the issue from the list.
    ProtectionIssueInfo top;
    if (!getTopRegularIssue(&top)) {
        qDebug() << "returned empty value from protection issue list";
        return;
    }
    runAction(top, id);
}

bool ProtectionIssuesList::getEventAnswer(ProtectionIssueInfo* info) const
{
    // An empty title marks the absence of a pending event, so an event needs a title to be
    // reported here.
    if (_event.title().isEmpty()) {
        return false;
    }
    if (info != nullptr) {
        *info = _event;
    }
    return true;
}

void ProtectionIssuesList::answerAction(int id)
{
    // Run from a copy: the action may replace the pending event.
    const ProtectionIssueInfo event(_event);
    runAction(event, id);
}

void ProtectionIssuesList::setEventAnswer(const ProtectionIssueInfo& issue)
{
    _event = issue;
}

void ProtectionIssuesList::runAction(const ProtectionIssueInfo& issue, int id)
{
    if (id < 0 || id >= issue.actions().size()) {
        qDebug() << "returned value with wrong id";
        return;
    }
    const ProtectionIssueInfo::Action& run = issue.actions()[id];
    if (!run) {
        qDebug() << "bad_function_call" << " : No action available";
        return;
    }
    run();
}

} // namespace Tivor::Gui
