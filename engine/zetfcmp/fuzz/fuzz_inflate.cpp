// Compressed buffers come inside scanned files and downloads: the buffer decompressors, first
// asked for the size they need, then into a buffer of that size and into one too small. The
// input is also decoded as a raw stream by both window sizes, once from one area and once
// through refills of a few bytes: the decoder reads words ahead only from a long buffer, so
// the two runs take different paths and must agree on every byte, the status and where
// the source stands at the end.
#include "zetfcmp.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

// Output beyond this proves nothing more and only slows the run (a bomb decodes forever).
constexpr std::size_t kLargestRaw = 1 << 20;

struct Memory {
  const std::uint8_t* data;
  std::int32_t size;
  std::int32_t pos;
};

int seekMemory(void* handle, std::int32_t offset, int whence) {
  auto* m = static_cast<Memory*>(handle);
  if (whence != 0 || offset < 0 || offset > m->size) return 1;
  m->pos = offset;
  return 0;
}

std::int32_t readMemory(void* handle, std::uint8_t** buffer, std::int32_t count) {
  auto* m = static_cast<Memory*>(handle);
  const std::int32_t n = std::min(count, m->size - m->pos);
  *buffer = const_cast<std::uint8_t*>(m->data) + m->pos;
  m->pos += n;
  return n;
}

struct Raw {
  std::vector<std::uint8_t> out;
  std::int32_t status;
  std::uint32_t offset;
};

// refill 0: one area; otherwise refills of that many bytes.
Raw decodeRaw(OOcClass* decoder, const std::uint8_t* data, std::int32_t size, std::int32_t refill) {
  Memory memory{data, size, 0};
  BaseStream* source =
      refill == 0
          ? static_cast<BaseStream*>(OOcNew(InStreamPtr_Class(), const_cast<std::uint8_t*>(data),
                                            static_cast<std::uint32_t>(size), 0u))
          : static_cast<BaseStream*>(OOcNew(InStreamFile_Class(), refill, static_cast<void*>(&memory),
                                            static_cast<StreamSeekFn>(seekMemory),
                                            static_cast<StreamReadFn>(readMemory), 0, size));
  Raw raw{{}, 0, 0};
  if (source == nullptr) return raw;
  auto* stream = static_cast<BaseStream*>(OOcNew(decoder, source));
  if (stream == nullptr) {
    OOcDelete(source);
    return raw;
  }
  Stream_Reset(stream);
  while (Stream_Status(stream) == 0 && raw.out.size() < kLargestRaw) {
    std::uint8_t* p = nullptr;
    const std::int32_t n = Stream_GetPtrSome(stream, &p, 4096);
    if (n == 0 && Stream_Status(stream) == 0) break;
    raw.out.insert(raw.out.end(), p, p + n);
  }
  raw.status = Stream_Status(stream);
  raw.offset = Stream_Offset(source);
  OOcDelete(stream);
  return raw;
}

void compareRefills(OOcClass* decoder, const std::uint8_t* data, std::int32_t size) {
  const Raw whole = decodeRaw(decoder, data, size, 0);
  const Raw trickled = decodeRaw(decoder, data, size, 3);
  // A run cut short by the output bound may stand anywhere inside its last piece.
  const bool finished = whole.out.size() < kLargestRaw;
  if (whole.out != trickled.out || whole.status != trickled.status ||
      (finished && whole.status == -1 && whole.offset != trickled.offset))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto length = static_cast<std::int32_t>(size);
  decompress(DecompressGZIP, data, length);
  decompress(DecompressZIP, data, length);
  (void)GZIP_size(data, length);
  compareRefills(Inflate_Class(), data, length);
  compareRefills(Inflate64_Class(), data, length);
  return 0;
}
