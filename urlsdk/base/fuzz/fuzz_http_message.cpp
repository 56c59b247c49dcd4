// HTTP answers come from web servers and proxies: the header-end detector the socket client
// runs over what it receives, the response's status line and headers, and the header block
// parser with the edits the library makes on it.
#include "drx/MimeHeaderParser.h"
#include "drx/http/HttpClient.h"
#include "drx/http/HttpMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  const auto length = static_cast<std::uint32_t>(size);

  // The detector as the client runs it: over a growing buffer, in pieces.
  int state = 0;
  std::uint32_t position = 0;
  std::uint32_t end = 0;
  bool found = false;
  for (std::uint32_t piece = 0; piece < length && !found; piece += 7) {
    const std::uint32_t upto = piece + 7 < length ? piece + 7 : length;
    found = drx::http::DRXHttpClient::IsEndOfHeaders(data, upto, state, position);
  }
  end = found ? position : length;

  drx::http::DRXHttpResponse response;
  response.SetHeaders(text, end);
  std::uint32_t contentLength = 0;
  (void)response.GetContentLength(contentLength);
  (void)response.IsKeepAlive();
  (void)response.IsProxyKeepAlive();
  (void)response.GetLastModified();
  response.SetBody(text + end, length - end);

  for (bool complete : {false, true}) {
    drx::CMimeHeaderParser headers;
    headers.Assign(text, length, complete);
    for (auto it = headers.begin(); it != headers.end(); ++it) {
      (void)it.GetName();
      (void)it.GetValue();
    }
    std::string value;
    headers.get("Content-Type", value);
    headers.set("Connection", "close");
    headers.insert(headers.begin(), "X-Added", "1", true);
    headers.insert(headers.find_last(), "X-Line: 2", -1, false);
    headers.erase("Content-Length", true);
    auto first = headers.begin();
    if (first != headers.end()) {
      headers.erase(first);
    }
    (void)headers.find(headers.begin(), "Host");
  }
  return 0;
}
