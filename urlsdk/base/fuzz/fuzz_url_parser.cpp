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
  return plainHost(host) ? lower(host) : std::string();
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
      if (e.GetMessage().find("Unhandle") != std::string::npos) {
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
