// The product definition and behaviour-rule documents come out of the catalog database that
// updates replace: both readers over any document.
#include "Tivor/PBM/Expression.h"
#include "Tivor/PBM/ExpressionFactory.h"
#include "Tivor/PDC/ProductDefinitionCatalog.h"

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/XMLException.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string document(reinterpret_cast<const char*>(data), size);

  {
    Tivor::PDC::ProductDefinitionCatalogPrivate catalog;
    catalog.loadFromMem(document);
    for (const auto& module : catalog.getModules()) {
      (void)module;
    }
    (void)catalog.getModulesForProduct("1", false);
    (void)catalog.getProductName("1");
  }

  try {
    Tivor::PBM::ExpressionFactory factory(document);
    (void)factory.getDefinitions();
    for (Tivor::PBM::Expression* expression : factory.getExpresions()) {
      delete expression;
    }
  } catch (const xercesc::SAXException&) {
  } catch (const xercesc::XMLException&) {
  } catch (const xercesc::DOMException&) {
  } catch (const std::exception&) {
    // A document that is no rule document is refused: std::bad_function_call and the like.
  }
  return 0;
}
