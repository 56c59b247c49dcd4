/*
 * Encodes protobuf messages into a string or a caller's buffer and reports an incomplete message
 * or a failed encode as false. Both forms test the required fields before they let the runtime
 * encode.
 */
#include "hx/Proto/ProtoChecked.h"

#include <google/protobuf/message_lite.h>
#include <google/protobuf/stubs/common.h>

#include <climits>

namespace Tivor::Proto {

bool serializeChecked(const google::protobuf::MessageLite& msg, std::string& out)
{
    if (!msg.IsInitialized()) {
        return false;
    }
    try {
        std::string encoded;
        if (!msg.SerializeToString(&encoded)) {
            return false;
        }
        // Swapped in after success, so a failure leaves the caller's old text in place.
        out.swap(encoded);
        return true;
    } catch (const google::protobuf::FatalException&) {
        return false;
    }
}

bool serializeChecked(const google::protobuf::MessageLite& msg, void* data, std::size_t size)
{
    if (!msg.IsInitialized()) {
        return false;
    }
    try {
        const std::size_t needed = msg.ByteSizeLong();
        // SerializeToArray takes an int length, hence the second limit. A null buffer is accepted
        // for a message of zero bytes.
        if (needed > size || needed > static_cast<std::size_t>(INT_MAX) || (data == nullptr && needed != 0)) {
            return false;
        }
        return msg.SerializeToArray(data, static_cast<int>(needed));
    } catch (const google::protobuf::FatalException&) {
        return false;
    }
}

}  // namespace Tivor::Proto
