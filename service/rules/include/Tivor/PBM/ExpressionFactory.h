#pragma once

#include "Tivor/PBM/Expression.h"

#include <xercesc/util/XercesDefs.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMElement;
class DOMNodeList;
XERCES_CPP_NAMESPACE_END

namespace Tivor::PBM {

// Builds the rule tree from a rule document (<pbm><definitions/><rules/></pbm>).
class ExpressionFactory {
public:
    using Creator = std::function<Expression*(const xercesc::DOMElement*)>;

    // Parses the document; a text that is not well-formed (or empty) raises the parser's
    // exception (xercesc::SAXParseException), which is no standard exception.
    explicit ExpressionFactory(const std::string& rules);
    ~ExpressionFactory();
    ExpressionFactory(const ExpressionFactory&) = delete;
    ExpressionFactory& operator=(const ExpressionFactory&) = delete;

    // The rules, owned by the caller. An element that is no expression raises
    // std::bad_function_call and nothing is returned.
    std::vector<Expression*> getExpresions();
    std::map<std::string, std::string> getDefinitions();

    static std::vector<Expression*> recursiveParse(const xercesc::DOMNodeList* nodes);
    static Expression* create(const xercesc::DOMElement* element);
    static Expression* createIfExpression(const xercesc::DOMElement* element);
    static Expression* createSetExpression(const xercesc::DOMElement* element);
    static Expression* createRestoreExpression(const xercesc::DOMElement* element);

private:
    static const std::map<std::string, Creator> _factory;

    xercesc::DOMDocument* _document = nullptr;
};

} // namespace Tivor::PBM
