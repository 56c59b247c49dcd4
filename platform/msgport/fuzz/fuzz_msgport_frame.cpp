// A message port's records come from whoever connected to the socket. A record that decodes
// as a frame must encode back to the very same bytes.
#include "Frame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string record(reinterpret_cast<const char*>(data), size);
    Tivor::MsgPort::Frame frame;
    if (Tivor::MsgPort::decodeFrame(record, frame) && Tivor::MsgPort::encodeFrame(frame) != record)
        std::abort();
    return 0;
}
