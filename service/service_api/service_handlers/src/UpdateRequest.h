#pragma once

#include "ContextRequest.h"

#include <string>

namespace Tivor::ServiceAPI {

// "Update": signature updates on request, the stored signature files, and files a client
// pushes. Without an update manager in the context they answer as an uninitialised one does.

// Starts an update on a thread of Poco's default pool and answers at once; progress and
// outcome reach the client as notifications.
class UpdateNow final : public ContextRequest<MsgArgsUpdateNow, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsUpdateNow& args, std::string& error) override;
};

class GetCurrentFilesInfo final : public ContextRequest<MsgArgsNone, MsgArgsSignatureFilesInfo> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsSignatureFilesInfo* doProcessing(std::string& error) override;
};

// Installs files already on this machine; the response waits for the engine's switch.
class UpdateSigFiles final : public ContextRequest<MsgArgsSignatureFilesInfo, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsSignatureFilesInfo& args, std::string& error) override;
};

} // namespace Tivor::ServiceAPI
