/*
 * Turns each task operation into one "Scheduler" request and blocks the caller until the service
 * answers or the time-out passes. The methods share just the client pointer; when it is null, they
 * return their failure value without sending. Task data crosses through TaskConfig, whose toAPIMsg
 * fills the outgoing arguments and whose fromAPIMsg reads the reply. A failed request ends in a
 * log warning and a plain return value, so the caller gets no error text.
 */
#include "Scheduler.h"

#include "TaskConfig.h"
#include "WaitedRequest.h"

#include <QDebug>

namespace Tivor::Gui {

using namespace Tivor::ServiceAPI;

namespace {

constexpr int RequestTimeoutMs = AbstractRequest::DEFAULT_REQUEST_TIMEOUT_MS;

QString errorOf(const AbstractRequest& request)
{
    return QString::fromStdString(request.error());
}

} // namespace

Scheduler::Scheduler(ServiceAPIClient* client, QObject* parent) : QObject(parent), _client(client) {}

// An empty list stands for no tasks, a missing client and a failed request alike, so callers
// cannot take it as proof that nothing is scheduled.
QList<int> Scheduler::list()
{
    if (_client == nullptr) {
        return {};
    }
    auto request = createRequest<MsgArgsNone, MsgArgsTaskIdList>(_client, "Scheduler", "listTasks");
    const MsgArgsTaskIdList* result =
        waitedResult(request, QStringLiteral("Failed to post taskID list request"), QString(), RequestTimeoutMs);
    QList<int> ids;
    if (result != nullptr) {
        for (const int id : result->taskid()) {
            ids.append(id);
        }
    }
    return ids;
}

int Scheduler::addTask(TaskConfig* taskConfig)
{
    if (_client == nullptr || taskConfig == nullptr) {
        return -1;
    }
    auto request = createRequest<MsgArgsSchedulerTaskConfig, MsgArgsTaskId>(_client, "Scheduler", "addTask");
    // The arguments must be complete before post(). The object's own id is sent along too, but the
    // id returned comes from the reply, and the object stays unchanged.
    taskConfig->toAPIMsg(request->args());
    if (!request->post()) {
        qWarning().noquote() << errorOf(*request);
        return -1;
    }
    qInfo() << "Sending request to add task";
    const MsgArgsTaskId* result = request->waitResult(RequestTimeoutMs);
    if (result == nullptr) {
        qWarning().noquote() << errorOf(*request);
        return -1;
    }
    qDebug().noquote() << QStringLiteral("New task №%1 created").arg(result->taskid());
    return result->taskid();
}

// Sends the object's full contents with its id, not just the changed fields, so the id and the
// remaining fields must be filled in first.
int Scheduler::updateTask(TaskConfig* taskConfig)
{
    if (_client == nullptr || taskConfig == nullptr) {
        return -1;
    }
    auto request = createRequest<MsgArgsSchedulerTaskConfig, MsgArgsNone>(_client, "Scheduler", "updateTaskConfig");
    taskConfig->toAPIMsg(request->args());
    if (!request->post()) {
        qWarning().noquote() << "Failed to post update task request" + errorOf(*request);
        return -1;
    }
    qInfo() << "Sending request to update task";
    if (request->waitResult(RequestTimeoutMs) == nullptr) {
        qWarning().noquote() << errorOf(*request);
        return -1;
    }
    // No id is read from the reply; the one that was sent is handed back.
    return taskConfig->id();
}

// The caller's object is written only after a reply has arrived, so it keeps its old contents
// whenever this returns false.
bool Scheduler::getConfig(int taskId, TaskConfig* taskConfig)
{
    if (_client == nullptr || taskConfig == nullptr) {
        return false;
    }
    auto request = createRequest<MsgArgsTaskId, MsgArgsSchedulerTaskConfig>(_client, "Scheduler", "taskConfig");
    request->args()->set_taskid(taskId);
    if (!request->post()) {
        qWarning().noquote() << "Failed to post get task config request" + errorOf(*request);
        return false;
    }
    qInfo().noquote() << QStringLiteral("Sending request to get config for task №%1").arg(taskId);
    const MsgArgsSchedulerTaskConfig* result = request->waitResult(RequestTimeoutMs);
    if (result == nullptr) {
        qWarning().noquote() << "Failed to read task config with error: " + errorOf(*request);
        return false;
    }
    // A task that is not a scan task still shows in the lists by its general fields.
    taskConfig->fromAPIMsg(result);
    // True means that a reply was read, not that it described a scan: for another task type the
    // scan fields keep their earlier values.
    return true;
}

bool Scheduler::deleteTask(int taskId)
{
    if (_client == nullptr) {
        return false;
    }
    auto request = createRequest<MsgArgsTaskId, MsgArgsNone>(_client, "Scheduler", "deleteTask");
    request->args()->set_taskid(taskId);
    // No field of the result is read; a non-null pointer alone means success.
    if (waitedResult(request, QStringLiteral("Failed to post delete task config request"), QString(), RequestTimeoutMs,
                     PostFailure::WithError) == nullptr) {
        return false;
    }
    qDebug().noquote() << QStringLiteral("Task №%1 deleted from scheduler").arg(taskId);
    return true;
}

} // namespace Tivor::Gui
