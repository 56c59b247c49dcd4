/*
 * Builds the JSON text of hx_fake_service's script: route() wraps the answers that the other
 * helpers make, several of them joined by commas.
 */
#pragma once

#include <hx/test/TestSupport.h>

#include <google/protobuf/message_lite.h>

#include <string>

namespace Tivor::Gui::Testing {

// One scripted route of hx_fake_service: "\"Service.operation\": [answers]".
inline std::string route(const std::string& name, const std::string& answers)
{
    return "\"" + name + "\": [" + answers + "]";
}

inline std::string resultAnswer(const google::protobuf::MessageLite& result)
{
    // Serialized messages are binary, which a JSON string cannot hold as it is.
    return "{\"result_hex\": \"" + hx::test::toHex(result.SerializeAsString()) + "\"}";
}

inline std::string emptyAnswer()
{
    return "{}";
}

inline std::string errorAnswer(const std::string& error)
{
    // The text is not escaped, so it must hold no quote or backslash.
    return "{\"error\": \"" + error + "\"}";
}

inline std::string silentAnswer()
{
    return "{\"silent\": true}";
}

} // namespace Tivor::Gui::Testing
