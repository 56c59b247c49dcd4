// A reply of the account web service comes from the network: its reader over any bytes.
#include "Tivor/Account/SOAPRequest.h"

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/XMLException.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  try {
    (void)Tivor::SOAP::SOAPRequest::parseResponse(body);
  } catch (const xercesc::DOMException&) {
    // A reply of another shape is refused with an exception; the caller turns each of these
    // into a failed call.
  } catch (const xercesc::SAXException&) {
  } catch (const xercesc::XMLException&) {
  } catch (const std::exception&) {
  }
  return 0;
}
