// Mail headers and encoded bodies are outside input: the field and parameter readers, the header
// records, the 6-bit line decoders and the BinHex header reader over one line of text.
#include "zetfss_mime.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Each reader works on its own NUL-terminated copy, as the mail stack hands out lines.
std::string line(const std::uint8_t* data, std::size_t size) {
  // The explicit size keeps NUL bytes of the input, so readers given only c_str() see the text up
  // to the first one, while BHdecomp, given a length, gets them all.
  return std::string(reinterpret_cast<const char*>(data), size);
}

void readFields(const std::string& text) {
  char output[256];
  int malformed = 0;
  (void)ParseField(text.c_str());
  (void)ParseComment(text.c_str(), &malformed);
  (void)SkipCommentWSP(text.c_str());
  (void)ParseQuote(output, text.c_str(), sizeof output, &malformed);
  (void)ParseToken("()<>@,;:\\\"/[]?=", text.c_str(), output, sizeof output);
  (void)ParseValueDefault(text.c_str(), output, sizeof output, &malformed);
  (void)ParseName(text.c_str(), output, sizeof output, &malformed);
  (void)ParseBoundary(text.c_str(), output, sizeof output, &malformed);
  std::vector<char> parameter(MM_PARAMETER_VALUE_ROOM + MM_PARAMETER_CHARSET_ROOM);
  int charset = 0;
  for (const char* wanted : {"name", "filename", "boundary", "charset"}) {
    (void)ParseParameterList(text.c_str(), ParseValueDefault, wanted, parameter.data(), &charset, &malformed);
  }
  // Freed at once, so that header records do not pile up over many inputs.
  FreeHeaderMIME(ParseHeaderMIME(text.c_str()));
}

void decodeLines(const std::string& text) {
  int32_t marker = 0;
  (void)MMValidData(0, text.c_str(), nullptr, nullptr);
  (void)MMValidData(MM_CLASS_BINHEX, text.c_str(), nullptr, &marker);
  (void)MMValidData(MM_CLASS_TABLE, text.c_str(), B64table, nullptr);
  for (const unsigned char* xlat : {B64xlat, UUxlat, XXxlat, BHxlat}) {
    // MMDecodeLine takes a writable line, so every table gets its own copy and none sees what an
    // earlier pass changed.
    std::string copy = text;
    // Six-bit decoding turns 4 characters into 3 bytes, so 8 characters need 6 of the 12 bytes
    // given; the 4 extra also keep the buffer from being empty.
    std::vector<unsigned char> output(copy.size() + 4);
    int32_t leftover = 0;
    (void)MMDecodeLine(copy.data(), &leftover, output.data(), xlat);
  }
  // Quoted text does not grow when decoded ("=41" becomes one byte), so its length plus one for a
  // NUL is enough.
  std::vector<char> decoded(text.size() + 1);
  (void)Decode_Q(text.c_str(), decoded.data(), nullptr);
  std::string collapsed = text;
  (void)MMCollapseWS(collapsed.data(), nullptr);

  BHState state{};
  // Run-length expansion can yield more bytes than it reads, so the room is fixed and its size is
  // passed along with it.
  std::vector<unsigned char> expanded(4096);
  (void)BHdecomp(&state, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int32_t>(text.size()),
                 expanded.data(), static_cast<int32_t>(expanded.size()));
  char name[64];
  uint32_t dataLength = 0;
  uint32_t resourceLength = 0;
  (void)ParseHeaderBinhex(SkipCommentBinhex(text.c_str()), name, &dataLength, &resourceLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = line(data, size);
  readFields(text);
  decodeLines(text);
  return 0;
}
