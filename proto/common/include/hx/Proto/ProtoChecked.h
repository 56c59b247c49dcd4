#pragma once
// The one way this project encodes protobuf messages.
//
// The lite runtime does not report an incomplete message (a required field unset) as a plain
// failure: it logs "[libprotobuf FATAL ...] CHECK failed: IsInitialized()" and throws
// google::protobuf::FatalException. On a worker thread that would end the whole service, so every
// encode goes through serializeChecked(), which refuses such a message quietly.
//
// Decoding needs no helper: ParseFromString / ParseFromArray already refuse a message that lacks
// a required field, in it or in any embedded message.
//
// Enum fields: a generated setter asserts on a value its enum does not declare. Code that takes an
// enum number from outside (a number a user typed, a value read from storage) must test it with
// the enum's <Enum>_IsValid() before calling the setter.
#include <cstddef>
#include <string>

namespace google::protobuf {
class MessageLite;
}

namespace Tivor::Proto {

// Encodes msg into out. Returns false, leaving out untouched, when msg lacks a required field or
// the runtime fails to encode it.
bool serializeChecked(const google::protobuf::MessageLite& msg, std::string& out);

// Encodes msg into the caller's buffer, which must hold at least msg.ByteSizeLong() bytes (size
// is its capacity). Returns false, writing nothing, when msg is incomplete or does not fit.
bool serializeChecked(const google::protobuf::MessageLite& msg, void* data, std::size_t size);

}  // namespace Tivor::Proto
