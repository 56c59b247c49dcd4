// Web addresses come from browsers, proxies and pages: both URL parsers over any text.
#include "drx/UrlParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  for (bool validateHost : {false, true}) {
    try {
      drx::CNewUrlParser parser(url, validateHost);
      // The normalised form must parse again: it is the key every cache stores.
      drx::CNewUrlParser again(parser.GetNormalizedUrl(), false);
      (void)again.GetHost();
    } catch (const drx::CUrlException&) {
      // Refusing an address is a valid answer.
    }
  }
  drx::CUrlParser legacy;
  legacy.Parse(url);
  legacy.ParseDomain(url);
  legacy.ParsePath(url);
  std::string decoded;
  drx::CUrlParser::Decode(url, decoded);
  (void)drx::MaskUrlPassword(url);
  return 0;
}
