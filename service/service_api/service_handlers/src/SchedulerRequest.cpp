/*
 * Translates task requests into calls on the scheduler and builds the answers. The scheduler comes
 * from the handler context and may be null. Adding, reading and updating then fail with an error
 * text, listing answers an empty list, and deleting or forcing a task does nothing and reports
 * nothing.
 */
#include "SchedulerRequest.h"

#include <Tivor/Scan/Scheduler.h>
#include <Tivor/Scan/TaskConfig.h>

#include <new>

namespace Tivor::ServiceAPI {

MsgArgsTaskId* SchedulerAddTaskReq::doProcessing(const MsgArgsSchedulerTaskConfig& args, std::string& error)
{
    Scheduler* scheduler = context().scheduler;
    // A new task is built with id 0, so an id sent by the client is ignored and the scheduler's
    // own is returned. Here -1 stands both for a missing scheduler and for a refused task, such as
    // one without scan paths.
    const int32_t id =
        scheduler != nullptr ? scheduler->addTask(TaskConfig(0, args.schedulerconfig(), args.taskoptions())) : -1;
    if (id == -1) {
        error = "Can't addTask";
        return nullptr;
    }
    auto* result = new (std::nothrow) MsgArgsTaskId();
    if (result == nullptr) {
        error = "Can't allocate memory for result";
        return nullptr;
    }
    result->set_taskid(id);
    return result;
}

// Deleting an unknown id looks the same to the client as deleting a known one: no error is set.
void SchedulerDeleteTaskReq::doProcessing(const MsgArgsTaskId& args, std::string& /*error*/)
{
    if (Scheduler* scheduler = context().scheduler) {
        scheduler->deleteTask(args.taskid());
    }
}

MsgArgsTaskIdList* SchedulerListTasksReq::doProcessing(std::string& error)
{
    auto* result = new (std::nothrow) MsgArgsTaskIdList();
    if (result == nullptr) {
        error = "Can't allocate memory for result";
        return nullptr;
    }
    if (Scheduler* scheduler = context().scheduler) {
        const std::vector<int32_t> ids = scheduler->listTasks();
        // Makes room for the ids at once, so the list does not grow step by step in the loop.
        result->mutable_taskid()->Reserve(static_cast<int>(ids.size()));
        for (const int32_t id : ids) {
            result->add_taskid(id);
        }
    }
    return result;
}

void SchedulerForceStartTaskReq::doProcessing(const MsgArgsTaskId& args, std::string& /*error*/)
{
    // An unknown id is the scheduler's to log; the client learns of a run from its scan.
    if (Scheduler* scheduler = context().scheduler) {
        scheduler->forceRunTask(args.taskid());
    }
}

MsgArgsSchedulerTaskConfig* SchedulerTaskConfigReq::doProcessing(const MsgArgsTaskId& args, std::string& error)
{
    TaskConfig task;
    Scheduler* scheduler = context().scheduler;
    // Looks the task up before allocating, so an unknown id costs no message.
    if (scheduler == nullptr || !scheduler->getTaskConfig(args.taskid(), task)) {
        error = "Configuration for this task not exist";
        return nullptr;
    }
    auto* result = new (std::nothrow) MsgArgsSchedulerTaskConfig();
    if (result == nullptr) {
        error = "Can't allocate memory for result";
        return nullptr;
    }
    result->set_taskid(task.getId());
    *result->mutable_schedulerconfig() = task.toSchedulerTaskConfig();
    *result->mutable_taskoptions() = task.getOptions();
    return result;
}

// The request holds the whole task, not a change to it: a field the client leaves out enters the
// TaskConfig with its default value. The same id goes into the task and names the one to update;
// an unknown id is an error here, unlike in a delete.
void SchedulerUpdateTaskConfigReq::doProcessing(const MsgArgsSchedulerTaskConfig& args, std::string& error)
{
    Scheduler* scheduler = context().scheduler;
    const TaskConfig task(args.taskid(), args.schedulerconfig(), args.taskoptions());
    if (scheduler == nullptr || !scheduler->updateTaskConfig(args.taskid(), task)) {
        error = "Can't update config";
    }
}

} // namespace Tivor::ServiceAPI
