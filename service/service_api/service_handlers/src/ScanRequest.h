/*
 * Declares the handlers for on-demand scans, one final class for each operation. A start request
 * answers with a scan id, and the other requests, apart from the list, send that id back to name
 * the scan they mean. Each class inherits the constructors of ContextRequest, through which it
 * gets the context holding the scan manager.
 */
#pragma once

#include "ContextRequest.h"

#include <string>

namespace Tivor::ServiceAPI {

// "Scan": on-demand scans, started and steered through the scan manager. Commands are only
// queued; their effects reach the clients as the scan's state notifications.

class ScanStartReq final : public ContextRequest<MsgArgsScanConfig, MsgArgsScanId> {
public:
    using ContextRequest::ContextRequest;
    // Answers id 0 when no scan was started. A null result with an error text means only that the
    // answer could not be allocated.
    MsgArgsScanId* doProcessing(const MsgArgsScanConfig& args, std::string& error) override;
};

class ScanPauseReq final : public ContextRequest<MsgArgsScanId, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsScanId& args, std::string& error) override;
};

class ScanResumeReq final : public ContextRequest<MsgArgsScanId, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsScanId& args, std::string& error) override;
};

class ScanCancelReq final : public ContextRequest<MsgArgsScanId, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsScanId& args, std::string& error) override;
};

// Takes no arguments, so its doProcessing has only the error parameter.
class ScanListReq final : public ContextRequest<MsgArgsNone, MsgArgsScanIdList> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsScanIdList* doProcessing(std::string& error) override;
};

// An id the manager does not know is answered with a state, not with an error.
class ScanStateReq final : public ContextRequest<MsgArgsScanId, MsgArgsScanState> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsScanState* doProcessing(const MsgArgsScanId& args, std::string& error) override;
};

class ScanConfigReq final : public ContextRequest<MsgArgsScanId, MsgArgsScanConfig> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsScanConfig* doProcessing(const MsgArgsScanId& args, std::string& error) override;
};

// Uses the same message as a start request, but here its scan id must be set, and of its
// configuration only the pending shutdown flag is read.
class ScanConfigUpdateReq final : public ContextRequest<MsgArgsScanConfig, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsScanConfig& args, std::string& error) override;
};

// Attach and detach concern the calling client as well as the scan: both hand the client's
// identity to the manager together with the id.
class ScanAttachReq final : public ContextRequest<MsgArgsScanId, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsScanId& args, std::string& error) override;
};

class ScanDetachReq final : public ContextRequest<MsgArgsScanId, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsScanId& args, std::string& error) override;
};

} // namespace Tivor::ServiceAPI
