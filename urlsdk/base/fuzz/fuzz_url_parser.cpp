// Web addresses come from browsers, proxies and pages: both URL parsers over any text. Where
// libcurl, which connects like a browser, reads a plain host name from an http(s) address, the
// parser must read the same one: a filter that sees another host than the one connected to is
// bypassed.
#include "drx/UrlParser.h"

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Letters, digits, "-", "_" and inner dots only: the hosts both readers must agree on.
bool plainHost(const std::string& host)
{
  if (host.empty()) {
    return false;
  }
  for (const char c : host) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '_' && c != '.') {
      return false;
    }
  }
  return true;
}

std::string lower(std::string text)
{
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  while (!text.empty() && text.back() == '.') {
    text.pop_back();
  }
  return text;
}

// A host whose last label is a number is an IPv4 address to a browser ("16." is 0.0.0.16),
// while libcurl hands what the system's number reader refuses to the name resolver: there the
// two readers differ by design, and the parser follows the browser.
bool endsInANumber(std::string host)
{
  if (!host.empty() && host.back() == '.') {
    host.pop_back();
  }
  const std::string last = host.substr(host.rfind('.') == std::string::npos ? 0 : host.rfind('.') + 1);
  if (last.empty()) {
    return false;
  }
  const bool hex = last.size() > 1 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X');
  for (std::size_t i = hex ? 2 : 0; i < last.size(); ++i) {
    const char c = last[i];
    const bool digit = c >= '0' && c <= '9';
    const bool hexDigit = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit && !(hex && hexDigit)) {
      return false;
    }
  }
  return true;
}

// The host libcurl reads from the address; empty when it refuses the address or the host is
// not plain.
std::string curlHost(const std::string& url)
{
  // A backslash ends a browser's authority but not libcurl's: there the two may differ.
  if (url.size() > 2000 || url.find('\0') != std::string::npos || url.find('\\') != std::string::npos) {
    return {};
  }
  const std::string scheme = lower(url.substr(0, 8));
  if (scheme.rfind("http://", 0) != 0 && scheme.rfind("https://", 0) != 0) {
    return {};
  }
  CURLU* handle = curl_url();
  if (handle == nullptr) {
    return {};
  }
  std::string host;
  char* part = nullptr;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(handle, CURLUPART_HOST, &part, 0) == CURLUE_OK && part != nullptr) {
    host = part;
  }
  curl_free(part);
  curl_url_cleanup(handle);
  return plainHost(host) && !endsInANumber(host) ? lower(host) : std::string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const std::string connected = curlHost(url);
  for (bool validateHost : {false, true}) {
    try {
      drx::CNewUrlParser parser(url, validateHost);
      // The normalised form must parse again: it is the key every cache stores.
      drx::CNewUrlParser again(parser.GetNormalizedUrl(), false);
      (void)again.GetHost();
      if (!connected.empty() && plainHost(parser.GetHost()) && lower(parser.GetHost()) != connected) {
        std::abort();
      }
    } catch (const drx::CUrlException& e) {
      // Refusing an address is a valid answer; an exception the parser did not expect is not.
      // The message quotes the address, which may hold any text: it is compared whole.
      if (e.GetMessage() == "Unhandle std::exception in URL: " + drx::MaskUrlPassword(url)) {
        std::abort();
      }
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
