// Packets on the kernel control channel come from the other end of a socket: the event
// records the service reads, the answers and still-analysing words the daemon reads and the
// kernel-event messages.
// What decodes must encode to bytes that decode to the same record.
#include "Tivor/Kctl/Records.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace Tivor::Kctl;

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  for (const TextEnds ends : {TextEnds::Nul, TextEnds::PacketEnd}) {
    if (const auto event = decodeEvent(bytes, ends)) {
      const auto again = decodeEvent(encodeEvent(*event));
      require(again && again->id == event->id && again->flags == event->flags && again->path == event->path &&
              again->secondPath == event->secondPath && again->owner == event->owner &&
              again->fourth == event->fourth);
    }
  }
  if (const auto answer = decodeAnswer(bytes)) {
    const auto again = decodeAnswer(encodeAnswer(*answer));
    require(again && again->id == answer->id && again->action == answer->action && again->value == answer->value);
  }
  if (const auto analysing = decodeStillAnalysing(bytes)) {
    const auto again = decodeStillAnalysing(encodeStillAnalysing(*analysing));
    require(again && again->id == analysing->id && bytes.size() == StillAnalysingSize);
  }
  if (const auto kernel = decodeKernelEvent(bytes)) {
    const auto again = decodeKernelEvent(encodeKernelEvent(*kernel));
    require(again && again->code == kernel->code && again->data == kernel->data && again->vendor == kernel->vendor);
  }
  // The service's packets carry a tag in front of the record.
  if (bytes.size() >= TagSize) {
    (void)decodeAnswer(bytes.substr(TagSize));
    (void)decodeStillAnalysing(bytes.substr(TagSize));
  }
  return 0;
}
