// A later launch hands its command line to the running console over a local socket; any
// program of the same user can write there. The message reader over any bytes.
#include "ForwardedArgs.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  (void)Tivor::Gui::decodeForwardedArgs(bytes);
  return 0;
}
