/*
 * Declares the handlers that read and write configuration keys, one pair for each of five value
 * types. A type in ConfigurationOps selects the protobuf message, the templates turn it into a
 * read, a single-value write or a list write, and the named final classes bind each template to
 * one type. Reads take a key message and answer with a value message; writes take and return the
 * same message type. A new value type needs an entry at each of these levels, plus its traits and
 * instantiations beside the handler code.
 */
#pragma once

#include "ContextRequest.h"

#include <string>

namespace Tivor::ServiceAPI {

// "Configuration": reads and writes of single configuration keys, in any profile, with the
// client's permission checks on.

// What differs between the value types: the message, the manager's getter and setter and
// the texts of the routes (defined with the handlers).
namespace ConfigurationOps {
// Used only as a template argument; no object of it is needed.
struct Bool {
    using Msg = MsgArgsOptionBool;
};
struct Int {
    using Msg = MsgArgsOptionInt;
};
struct String {
    using Msg = MsgArgsOptionString;
};
struct ListInt {
    using Msg = MsgArgsOptionListInt;
};
struct ListString {
    using Msg = MsgArgsOptionListString;
};
} // namespace ConfigurationOps

// Serves single values and lists alike, since reading differs only in the getter and in how the
// message is filled.
template <typename Ops>
class ConfigurationGetReq : public ContextRequest<MsgArgsOptionKey, typename Ops::Msg> {
public:
    using ContextRequest<MsgArgsOptionKey, typename Ops::Msg>::ContextRequest;
    // Returns a message the caller takes over, or nullptr with error set.
    typename Ops::Msg* doProcessing(const MsgArgsOptionKey& args, std::string& error) override;
};

// The answer carries the value read back after the write, which is empty for a key that may not be
// read.
template <typename Ops>
class ConfigurationSetReq : public ContextRequest<typename Ops::Msg, typename Ops::Msg> {
public:
    using ContextRequest<typename Ops::Msg, typename Ops::Msg>::ContextRequest;
    typename Ops::Msg* doProcessing(const typename Ops::Msg& args, std::string& error) override;
};

// Separate from the single-value write because a repeated field must first be copied into a
// vector, and its values are not logged.
template <typename Ops>
class ConfigurationSetListReq : public ContextRequest<typename Ops::Msg, typename Ops::Msg> {
public:
    using ContextRequest<typename Ops::Msg, typename Ops::Msg>::ContextRequest;
    typename Ops::Msg* doProcessing(const typename Ops::Msg& args, std::string& error) override;
};

// Keeps including files from instantiating the templates themselves. Each line needs its matching
// definition in the handlers' source file.
extern template class ConfigurationGetReq<ConfigurationOps::Bool>;
extern template class ConfigurationGetReq<ConfigurationOps::Int>;
extern template class ConfigurationGetReq<ConfigurationOps::String>;
extern template class ConfigurationGetReq<ConfigurationOps::ListInt>;
extern template class ConfigurationGetReq<ConfigurationOps::ListString>;
extern template class ConfigurationSetReq<ConfigurationOps::Bool>;
extern template class ConfigurationSetReq<ConfigurationOps::Int>;
extern template class ConfigurationSetReq<ConfigurationOps::String>;
extern template class ConfigurationSetListReq<ConfigurationOps::ListInt>;
extern template class ConfigurationSetListReq<ConfigurationOps::ListString>;

// This and the classes below add no behaviour: they inherit the constructors and give each type
// and direction a plain class name.
class ConfigurationGetBoolReq final : public ConfigurationGetReq<ConfigurationOps::Bool> {
public:
    using ConfigurationGetReq::ConfigurationGetReq;
};
class ConfigurationSetBoolReq final : public ConfigurationSetReq<ConfigurationOps::Bool> {
public:
    using ConfigurationSetReq::ConfigurationSetReq;
};
class ConfigurationGetIntReq final : public ConfigurationGetReq<ConfigurationOps::Int> {
public:
    using ConfigurationGetReq::ConfigurationGetReq;
};
class ConfigurationSetIntReq final : public ConfigurationSetReq<ConfigurationOps::Int> {
public:
    using ConfigurationSetReq::ConfigurationSetReq;
};
class ConfigurationGetStringReq final : public ConfigurationGetReq<ConfigurationOps::String> {
public:
    using ConfigurationGetReq::ConfigurationGetReq;
};
class ConfigurationSetStringReq final : public ConfigurationSetReq<ConfigurationOps::String> {
public:
    using ConfigurationSetReq::ConfigurationSetReq;
};
class ConfigurationGetListIntReq final : public ConfigurationGetReq<ConfigurationOps::ListInt> {
public:
    using ConfigurationGetReq::ConfigurationGetReq;
};
class ConfigurationSetListIntReq final : public ConfigurationSetListReq<ConfigurationOps::ListInt> {
public:
    using ConfigurationSetListReq::ConfigurationSetListReq;
};
class ConfigurationGetListStringReq final : public ConfigurationGetReq<ConfigurationOps::ListString> {
public:
    using ConfigurationGetReq::ConfigurationGetReq;
};
class ConfigurationSetListStringReq final : public ConfigurationSetListReq<ConfigurationOps::ListString> {
public:
    using ConfigurationSetListReq::ConfigurationSetListReq;
};

} // namespace Tivor::ServiceAPI
