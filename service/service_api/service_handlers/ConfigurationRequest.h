/*
 * Declares the handlers that read and write one configuration value per request, for five value
 * types. A tag struct's Msg alias chooses the message type, and the class templates use it both as
 * a ServerRequest argument and in the doProcessing signature, so the two stay in step. A read
 * takes a key message and returns a value message; a write takes and returns the same message
 * type. The empty final classes at the end give each pairing of operation and value type a plain
 * name.
 */
#pragma once

#include <Tivor/ServiceAPI/ServerRequest.h>

#include <string>

namespace Tivor::ServiceAPI {

// "Configuration": reads and writes of single configuration keys, in any profile, with the
// client's permission checks on.

// What differs between the value types: the message, the manager's getter and setter and
// the texts of the routes (defined with the handlers).
namespace ConfigurationOps {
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

template <typename Ops>
class ConfigurationGetReq : public ServerRequest<MsgArgsOptionKey, typename Ops::Msg> {
public:
    typename Ops::Msg* doProcessing(const MsgArgsOptionKey& args, std::string& error) override;
};

template <typename Ops>
class ConfigurationSetReq : public ServerRequest<typename Ops::Msg, typename Ops::Msg> {
public:
    typename Ops::Msg* doProcessing(const typename Ops::Msg& args, std::string& error) override;
};

// Has the same base and signature as ConfigurationSetReq; being a separate template lets list
// values have a doProcessing body of their own.
template <typename Ops>
class ConfigurationSetListReq : public ServerRequest<typename Ops::Msg, typename Ops::Msg> {
public:
    typename Ops::Msg* doProcessing(const typename Ops::Msg& args, std::string& error) override;
};

// These declarations stop including files from instantiating the templates, so the member bodies
// can stay out of this header. Each one needs a matching explicit instantiation in one source
// file, or linking fails; a new value type needs its tag, its line here and that definition.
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

class ConfigurationGetBoolReq final : public ConfigurationGetReq<ConfigurationOps::Bool> {};
class ConfigurationSetBoolReq final : public ConfigurationSetReq<ConfigurationOps::Bool> {};
class ConfigurationGetIntReq final : public ConfigurationGetReq<ConfigurationOps::Int> {};
class ConfigurationSetIntReq final : public ConfigurationSetReq<ConfigurationOps::Int> {};
class ConfigurationGetStringReq final : public ConfigurationGetReq<ConfigurationOps::String> {};
class ConfigurationSetStringReq final : public ConfigurationSetReq<ConfigurationOps::String> {};
class ConfigurationGetListIntReq final : public ConfigurationGetReq<ConfigurationOps::ListInt> {};
class ConfigurationSetListIntReq final : public ConfigurationSetListReq<ConfigurationOps::ListInt> {};
class ConfigurationGetListStringReq final : public ConfigurationGetReq<ConfigurationOps::ListString> {};
class ConfigurationSetListStringReq final : public ConfigurationSetListReq<ConfigurationOps::ListString> {};

} // namespace Tivor::ServiceAPI
