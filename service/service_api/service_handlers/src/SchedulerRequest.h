/*
 * Declares the handlers for scheduled tasks, one final class for each operation. Adding a task
 * answers with its id, which the other requests, apart from the list, send back to name the task.
 */
#pragma once

#include "ContextRequest.h"

#include <string>

namespace Tivor::ServiceAPI {

// "Scheduler": scheduled tasks, kept and run by the scheduler; the handlers only translate.

class SchedulerAddTaskReq final : public ContextRequest<MsgArgsSchedulerTaskConfig, MsgArgsTaskId> {
public:
    using ContextRequest::ContextRequest;
    // The id in the answer is the scheduler's; one set in the request has no effect.
    MsgArgsTaskId* doProcessing(const MsgArgsSchedulerTaskConfig& args, std::string& error) override;
};

class SchedulerDeleteTaskReq final : public ContextRequest<MsgArgsTaskId, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsTaskId& args, std::string& error) override;
};

class SchedulerListTasksReq final : public ContextRequest<MsgArgsNone, MsgArgsTaskIdList> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsTaskIdList* doProcessing(std::string& error) override;
};

// Only asks for the run: it returns no scan id, and an unknown task is not reported to the client.
class SchedulerForceStartTaskReq final : public ContextRequest<MsgArgsTaskId, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsTaskId& args, std::string& error) override;
};

class SchedulerTaskConfigReq final : public ContextRequest<MsgArgsTaskId, MsgArgsSchedulerTaskConfig> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsSchedulerTaskConfig* doProcessing(const MsgArgsTaskId& args, std::string& error) override;
};

// Takes the same message as adding a task, but here its task id is used and must name an existing
// task.
class SchedulerUpdateTaskConfigReq final : public ContextRequest<MsgArgsSchedulerTaskConfig, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsSchedulerTaskConfig& args, std::string& error) override;
};

} // namespace Tivor::ServiceAPI
