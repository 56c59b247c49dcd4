// The harness's own check: a planted fault that the fuzzer must find through its dictionary,
// and that the replay of its committed input must report. The fault is a read past a heap
// block, which the address sanitizer reports with a failing exit status in both builds (a
// death by signal would not let CTest's WILL_FAIL turn the replay into a pass).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {
constexpr char kTrigger[] = "HXFUZZ-CRASH";
constexpr std::size_t kTriggerSize = sizeof(kTrigger) - 1;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kTriggerSize || std::memcmp(data, kTrigger, kTriggerSize) != 0) {
    return 0;
  }
  auto block = std::make_unique<volatile std::uint8_t[]>(size);
  volatile std::size_t past_end = size;
  return block[past_end];
}
