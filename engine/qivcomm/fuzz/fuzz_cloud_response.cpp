// The cloud's answers come over the network: the response parser over a body with either
// kind of HTTP code, and the readers of signature entries and file records. The first byte
// picks which one reads the rest.
#include "qivcomm.h"

#include <zetalloc.h>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::uint8_t* body = data + 1;
  const auto length = static_cast<std::uint32_t>(size - 1);
  switch (data[0] % 4) {
    case 0:
    case 1: {
      _TRuvelaResponse* response = parseRuvelaResponse(data[0] % 4 == 0 ? 200 : 500, body, length);
      if (response != nullptr) {
        Pfree(response->records);
        Pfree(response);
      }
      break;
    }
    case 2: {
      std::uint32_t left = length;
      const std::uint8_t* position = body;
      SIGNATURE_T slot{};
      while (left > 0 && (position = parseSignature(position, &left, &slot)) != nullptr) {
      }
      break;
    }
    default: {
      // A record holds up to 256 signatures: too large for the stack of a deep walk.
      auto file = std::make_unique<FILEQUERY_T>();
      std::uint32_t left = length;
      const std::uint8_t* position = body;
      while (left > 0 && (position = parseFile(position, &left, file.get())) != nullptr) {
      }
      break;
    }
  }
  return 0;
}
