// Compressed buffers come inside scanned files and downloads: the buffer decompressors, first
// asked for the size they need, then into a buffer of that size and into one too small.
#include "zetfcmp.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Bounds what one input may ask for: a parser must refuse a bomb, not the harness.
constexpr std::int32_t kLargest = 16 * 1024 * 1024;

void decompress(std::int32_t (*method)(const void*, std::int32_t, void*, std::int32_t), const std::uint8_t* data,
                std::int32_t size) {
  const std::int32_t need = method(data, size, nullptr, 0);
  if (need <= 0 || need > kLargest) {
    return;
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(need));
  (void)method(data, size, out.data(), need);
  (void)method(data, size, out.data(), need - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto length = static_cast<std::int32_t>(size);
  decompress(DecompressGZIP, data, length);
  decompress(DecompressZIP, data, length);
  (void)GZIP_size(data, length);
  return 0;
}
