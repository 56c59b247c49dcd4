// Host names in web addresses may be international: the converter over the system's IDN
// library, on any host text and again on its own ASCII output, which must stay as it is.
#include "drx/UrlParser.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
drx::CLibIDNConvertor* converter = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Hosts are read in the environment's character type; the fuzzer's is UTF-8.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // Loaded once, as the library loads it once per engine.
  converter = new drx::CLibIDNConvertor;
  if (!converter->Load("libidn.so")) {
    std::abort();
  }
  converter->SetRoutine(
      reinterpret_cast<drx::CLibIDNConvertor::IdnaToAsciiLz>(converter->GetSymbol("idna_to_ascii_lz")));
  if (converter->GetRoutine() == nullptr) {
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string host(reinterpret_cast<const char*>(data), size);
  if (!converter->Convert(host)) {
    return 0;
  }
  std::string again = host;
  if (converter->Convert(again) && again != host) {
    // An ASCII form that converts to another one would give one host two cache keys.
    std::abort();
  }
  return 0;
}
