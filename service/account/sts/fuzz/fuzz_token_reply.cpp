// A reply of the token web service comes from the network: its reader over any bytes.
#include "SecurityTokenServiceImpl.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string response(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> members;
  (void)Tivor::STS::SecurityTokenServiceImpl::_parseJSON(response, members);
  return 0;
}
