/*
 * Turns the XML text of a rules document into a tree of expression objects and a map of named
 * definitions. The constructor parses the text once and keeps the DOM document, which both getters
 * then query by absolute path. Element nodes go through recursiveParse() to create(), which picks
 * a creator by tag name; the creator for "if" calls recursiveParse() again for its children, and
 * that gives the nesting. Expressions come back as raw pointers that the caller must delete.
 */
#include "Tivor/PBM/ExpressionFactory.h"

#include "XercesText.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <memory>
#include <utility>

using namespace xercesc;

namespace Tivor::PBM {

namespace {

// Owns expressions until they are handed on; a failure part-way frees what was built.
class Built {
public:
    ~Built()
    {
        for (Expression* e : _items)
            delete e;
    }
    void add(Expression* e) { _items.push_back(e); }
    // The exchange leaves the list empty, so the destructor cannot delete what the caller has just
    // received.
    std::vector<Expression*> release() { return std::exchange(_items, {}); }

private:
    std::vector<Expression*> _items;
};

// The first element at an absolute path, or null.
const DOMElement* firstAt(DOMDocument* document, const std::string& path)
{
    DOMElement* root = document->getDocumentElement();
    if (root == nullptr)
        return nullptr;
    // Both XPath objects are given back through release(), so the deleters call it on every return
    // path, the early ones included.
    std::unique_ptr<DOMXPathNSResolver, void (*)(DOMXPathNSResolver*)> resolver(
        document->createNSResolver(root), [](DOMXPathNSResolver* r) { r->release(); });
    std::unique_ptr<DOMXPathResult, void (*)(DOMXPathResult*)> result(
        document->evaluate(Xml::XmlText(path).get(), root, resolver.get(),
                           DOMXPathResult::ORDERED_NODE_SNAPSHOT_TYPE, nullptr),
        [](DOMXPathResult* r) { r->release(); });
    // snapshotItem(0) is more than a check: it makes the first node in document order the current
    // one, which getNodeValue() reads below.
    if (result->getSnapshotLength() == 0 || !result->snapshotItem(0))
        return nullptr;
    const DOMNode* node = result->getNodeValue();
    return node != nullptr && node->getNodeType() == DOMNode::ELEMENT_NODE ? static_cast<const DOMElement*>(node)
                                                                          : nullptr;
}

} // namespace

// An element counts as a rule only if its tag is listed here; create() throws for any other, so a
// new kind of expression needs an entry as well as a creator.
const std::map<std::string, ExpressionFactory::Creator> ExpressionFactory::_factory = {
    {"if", &ExpressionFactory::createIfExpression},
    {"restore", &ExpressionFactory::createRestoreExpression},
    {"set", &ExpressionFactory::createSetExpression},
};

ExpressionFactory::ExpressionFactory(const std::string& rules)
{
    // Each Initialize() needs a matching Terminate(). Normally the destructor makes that call, but
    // it does not run when the constructor throws, so the catch block does it then.
    XMLPlatformUtils::Initialize();
    try {
        // The parser is local to the try block, so it is destroyed before the catch block shuts
        // the platform down.
        XercesDOMParser parser;
        Xml::keepToTheDocument(parser);
        // Fatal XML errors (an empty text included) end the parse with SAXParseException.
        HandlerBase errors;
        parser.setErrorHandler(&errors);
        MemBufInputSource source(reinterpret_cast<const XMLByte*>(rules.data()), rules.size(), "pbm");
        parser.parse(source);
        // Takes the document away from the parser, which would otherwise free it on destruction.
        // From here on the factory must release it.
        _document = parser.adoptDocument();
    } catch (...) {
        XMLPlatformUtils::Terminate();
        throw;
    }
}

ExpressionFactory::~ExpressionFactory()
{
    // The document has to go while the platform is still up, so Terminate() comes last.
    if (_document != nullptr)
        _document->release();
    XMLPlatformUtils::Terminate();
}

// Each call builds a new tree that belongs to the caller. A document without the rules element
// gives an empty list, not an error.
std::vector<Expression*> ExpressionFactory::getExpresions()
{
    const DOMElement* rules = firstAt(_document, "/pbm/rules");
    if (rules == nullptr)
        return {};
    return recursiveParse(rules->getChildNodes());
}

std::map<std::string, std::string> ExpressionFactory::getDefinitions()
{
    std::map<std::string, std::string> definitions;
    const DOMElement* section = firstAt(_document, "/pbm/definitions");
    if (section == nullptr)
        return definitions;
    for (const DOMNode* child = section->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (child->getNodeType() != DOMNode::ELEMENT_NODE)
            continue;
        const auto* element = static_cast<const DOMElement*>(child);
        // A repeated name overwrites the earlier entry: A=1 followed by A=2 leaves A=2.
        definitions[Xml::attribute(element, "name")] = Xml::attribute(element, "value");
    }
    return definitions;
}

// Keeps document order and skips text and comments between elements. If create() throws at the
// third element, Built deletes the first two on the way out.
std::vector<Expression*> ExpressionFactory::recursiveParse(const DOMNodeList* nodes)
{
    Built built;
    for (XMLSize_t i = 0; i < nodes->getLength(); ++i) {
        const DOMNode* node = nodes->item(i);
        if (node->getNodeType() == DOMNode::ELEMENT_NODE)
            built.add(create(static_cast<const DOMElement*>(node)));
    }
    return built.release();
}

Expression* ExpressionFactory::create(const DOMElement* element)
{
    const auto creator = _factory.find(Xml::toText(element->getTagName()));
    if (creator == _factory.end())
        throw std::bad_function_call();
    return creator->second(element);
}

// Accepts two forms. With a body element, only body and else are parsed and other children are
// ignored. Without one, every child element is taken as part of the body; an else on its own
// therefore reaches create(), which has no such tag and throws.
Expression* ExpressionFactory::createIfExpression(const DOMElement* element)
{
    // Held by a unique_ptr because the recursive parses below can throw; it is released to the
    // caller only when complete.
    auto expression = std::make_unique<IfExpression>(Xml::attribute(element, "left"), Xml::attribute(element, "op"),
                                                     Xml::attribute(element, "right"));
    const DOMElement* body = nullptr;
    const DOMElement* otherwise = nullptr;
    // If body or else occurs more than once, the last one counts.
    for (const DOMNode* child = element->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (child->getNodeType() != DOMNode::ELEMENT_NODE)
            continue;
        const auto* childElement = static_cast<const DOMElement*>(child);
        const std::string name = Xml::toText(childElement->getTagName());
        if (name == "body")
            body = childElement;
        else if (name == "else")
            otherwise = childElement;
    }
    if (body != nullptr) {
        for (Expression* child : recursiveParse(body->getChildNodes()))
            expression->addBodyChild(child);
        if (otherwise != nullptr) {
            // The body's children are owned by the node already; a failure here frees them with it.
            for (Expression* child : recursiveParse(otherwise->getChildNodes()))
                expression->addElseChild(child);
        }
    } else {
        for (Expression* child : recursiveParse(element->getChildNodes()))
            expression->addBodyChild(child);
    }
    return expression.release();
}

Expression* ExpressionFactory::createSetExpression(const DOMElement* element)
{
    // A set without a mode locks its key; a rule that should not do so has to name another mode.
    std::string mode = Xml::attribute(element, "mode");
    if (mode.empty())
        mode = "lock";
    return new SetExpression(Xml::attribute(element, "name"), Xml::attribute(element, "value"), mode);
}

Expression* ExpressionFactory::createRestoreExpression(const DOMElement* element)
{
    return new RestoreExpression(Xml::attribute(element, "name"), Xml::attribute(element, "value"));
}

} // namespace Tivor::PBM
