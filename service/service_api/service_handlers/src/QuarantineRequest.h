/*
 * Declares the handlers through which clients reach the quarantine, one final class for each
 * operation. Each one fixes its argument and result messages through the ContextRequest template
 * and inherits that base's constructors, so it can be built from the shared handler context.
 * Handlers that answer with data return a pointer to a result message. Those declared with
 * MsgArgsNone as the result return nothing and can report a failure only through the error string.
 */
#pragma once

#include "ContextRequest.h"

#include <string>

namespace Tivor::ServiceAPI {

// "Quarantine": the quarantined items, their restore, put-back and removal, and the list of
// contents kept out of quarantine. The manager does the work and logs; these only translate.

class QuarantineGetItemsCountRequest final : public ContextRequest<MsgArgsQuarantineFilter, MsgArgsQuarantineCount> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsQuarantineCount* doProcessing(const MsgArgsQuarantineFilter& args, std::string& error) override;
};

// Answers with the same message type as the single-item request below, but selects by filter
// instead of by item.
class QuarantineGetItemsRequest final : public ContextRequest<MsgArgsQuarantineFilter, MsgArgsQuarantineItemInfo> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsQuarantineItemInfo* doProcessing(const MsgArgsQuarantineFilter& args, std::string& error) override;
};

class QuarantineGetItemInfoRequest final : public ContextRequest<MsgArgsQuarantineItem, MsgArgsQuarantineItemInfo> {
public:
    using ContextRequest::ContextRequest;
    MsgArgsQuarantineItemInfo* doProcessing(const MsgArgsQuarantineItem& args, std::string& error) override;
};

class QuarantineDeleteItemRequest final : public ContextRequest<MsgArgsQuarantineItem, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsQuarantineItem& args, std::string& error) override;
};

class QuarantineRestoreItemRequest final : public ContextRequest<MsgArgsQuarantineItem, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsQuarantineItem& args, std::string& error) override;
};

// Takes the same item message as delete and restore, so only the route a client calls tells the
// three apart.
class QuarantineUnRestoreItemRequest final : public ContextRequest<MsgArgsQuarantineItem, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsQuarantineItem& args, std::string& error) override;
};

class QuarantineSetExcludesRequest final : public ContextRequest<MsgArgsQuarantineExcludes, MsgArgsNone> {
public:
    using ContextRequest::ContextRequest;
    void doProcessing(const MsgArgsQuarantineExcludes& args, std::string& error) override;
};

} // namespace Tivor::ServiceAPI
