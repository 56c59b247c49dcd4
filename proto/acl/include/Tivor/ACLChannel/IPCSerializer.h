#pragma once

#include "Tivor/ACLChannel/IPCMessage.h"

#include <cstddef>
#include <memory>
#include <string>

typedef struct _zframe_t zframe_t;

namespace Tivor::ACLHelper {

// The payload frame of the ACL channel: one encoded IPCMessagePB and nothing else.
class IPCSerializer {
public:
    // Replaces the frame's content with the encoded message; false (frame untouched) only when
    // the runtime refuses to encode it.
    static bool serialize(zframe_t* frame, const IPCMessage& message);
    static bool encode(const IPCMessage& message, std::string& payload);

    // The message a payload holds, read as far as it parses: a payload whose kind cannot be
    // read counts as an init. Null only for a kind outside 0 to 4.
    static std::unique_ptr<IPCMessage> deserialize(zframe_t* frame);
    static std::unique_ptr<IPCMessage> decode(const void* data, std::size_t size);
};

} // namespace Tivor::ACLHelper
