/*
 * Turns an XML document into definitions, named conditions and a tree of nodes. Both build calls
 * go through one parse routine, which loads the DOM and then collects definitions, conditions and
 * actions in that order, because conditions look up definitions and nodes copy conditions. Action
 * elements are handled recursively, and a node joins its parent while its condition list is being
 * read. Building again adds to the same maps and root. The destructor frees the nodes, so pointers
 * from getRoot must not be used after the tree is gone.
 */
#include "Tivor/BLLibrary/DecisionTree.h"

#include "TreeLog.h"

#include "Tivor/Sample/Sample.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

#include <memory>

using namespace xercesc;

namespace Tivor::BLLibrary {

namespace {

// Takes the bytes as UTF-8. The result is copied because the converter's buffer is released on
// return.
std::u16string toXml(const std::string& text)
{
    TranscodeFromStr converted(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "UTF-8");
    return std::u16string(converted.str(), converted.length());
}

// The lookup is case-sensitive: "Switch" would be an unknown node.
const std::map<std::string, node_type_t>& nodeTypes()
{
    static const std::map<std::string, node_type_t> table{
        {"actions", NODE_ACTIONS}, {"switch", NODE_SWITCH}, {"case", NODE_CASE},
        {"action", NODE_ACTION},   {"params", NODE_PARAMS}, {"param", NODE_PARAM},
    };
    return table;
}

const std::map<std::string, mv_op_type_t>& operators()
{
    static const std::map<std::string, mv_op_type_t> table{
        {"equal", OP_EQUAL}, {"greater_than", OP_GREATER_THAN}, {"less_than", OP_LESS_THAN}, {"is", OP_IS}};
    return table;
}

const std::map<std::string, node_flag_t>& nodeFlags()
{
    static const std::map<std::string, node_flag_t> table{{"ASYNC", NODE_FLAG_ASYNC}};
    return table;
}

const std::map<std::string, mv_subtype_t>& subtypes()
{
    static const std::map<std::string, mv_subtype_t> table{
        {"STRING", MV_STRING}, {"UINT32", MV_UINT32}, {"DOUBLE", MV_DOUBLE}, {"BOOL", MV_BOOL}};
    return table;
}

std::string elementName(DOMNode* node)
{
    return DecisionTreePrivate::transcode(node->getNodeName());
}

// The element children of a node, in document order.
std::vector<DOMNode*> elementChildren(DOMNode* node)
{
    std::vector<DOMNode*> elements;
    // The type check drops comments and the text nodes that hold the white space between tags.
    for (DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::ELEMENT_NODE)
            elements.push_back(child);
    }
    return elements;
}

// The elements at /adm/<section>/<item>, in document order.
std::vector<DOMNode*> sectionItems(DOMDocument* document, const std::string& section, const std::string& item)
{
    // Sections of the same name are all visited, so repeated ones act as one. A root element other
    // than "adm" gives an empty list, not an error.
    std::vector<DOMNode*> items;
    DOMElement* adm = document->getDocumentElement();
    if (adm == nullptr || elementName(adm) != "adm")
        return items;
    for (DOMNode* sectionNode : elementChildren(adm)) {
        if (elementName(sectionNode) != section)
            continue;
        for (DOMNode* itemNode : elementChildren(sectionNode)) {
            if (elementName(itemNode) == item)
                items.push_back(itemNode);
        }
    }
    return items;
}

// Turns every parser error into an exception, so a bad document stops the parse.
class ThrowingErrorHandler : public HandlerBase {
public:
    // HandlerBase already throws for a fatal error but ignores a plain one, so this is the one to
    // override.
    void error(const SAXParseException& exception) override { throw exception; }
};

} // namespace

const std::map<std::string, int>& DecisionTreePrivate::parameterKeys()
{
    static const std::map<std::string, int> table{
        {"type", Sample::TYPE},
        {"protocol", Sample::PROTOCOL},
        {"pid", Sample::PID},
        {"uid", Sample::UID},
        {"url", Sample::URL},
        {"filename", Sample::FILENAME},
        {"categories", Sample::CATEGORIES},
        {"recommended_action", Sample::RECOMMENDED_ACTION},
        {"popup", Sample::POPUP},
        {"ask_user_suspicious", Sample::ASK_USER_SUSPICIOUS},
        {"ask_user_suspicious_response", Sample::ASK_USER_SUSPICIOUS_RESPONSE},
        {"infected", Sample::INFECTED},
        {"ondemand", Sample::ONDEMAND},
        {"scan_id", Sample::SCAN_ID},
        {"classification", Sample::CLASSIFICATION},
        {"sub_classification", Sample::SUB_CLASSIFICATION},
        {"malware_id", Sample::MALWARE_ID},
        {"detection_id", Sample::DETECTION_ID},
        {"malware_type", Sample::MALWARE_TYPE},
        {"malware_subtype", Sample::MALWARE_SUBTYPE},
        {"result", Sample::RESULT},
        {"is_critical", Sample::IS_CRITICAL},
        {"malware_is_stored", Sample::MALWARE_IS_STORED},
        {"analyzed_with_ruvela", Sample::ANALYZED_WITH_RUVELA},
    };
    return table;
}

DecisionTreePrivate::DecisionTreePrivate()
{
    // The XML library counts its users, so each tree holds it for its own lifetime and it is
    // set up again after the last tree let it go. The count is not guarded against other
    // threads: trees are made and dropped where the process is wired, never per walk.
    XMLPlatformUtils::Initialize();
    // This can be null when memory is short; parseActionNode, destroy_nodes and the printing
    // operator accept that.
    _root = DecisionNode::createDecisionNode(NODE_ACTIONS);
}

DecisionTreePrivate::~DecisionTreePrivate()
{
    destroy_nodes(_root);
    // Balances the Initialize call of the constructor.
    XMLPlatformUtils::Terminate();
}

bool DecisionTreePrivate::build(const std::string& path)
{
    return parse(path, true);
}

bool DecisionTreePrivate::buildFromMem(const std::string& text)
{
    return parse(text, false);
}

// Turns every exception into a log entry and false. True means that the document was well formed
// and had a root element, even if no item in it could be used.
bool DecisionTreePrivate::parse(const std::string& source, bool fromFile)
{
    std::string error;
    try {
        XercesDOMParser parser;
        parser.setValidationScheme(XercesDOMParser::Val_Never);
        // With namespaces off, names are compared as they are written in the document.
        parser.setDoNamespaces(false);
        // The document is the product's own: it never needs a DTD or an outside entity.
        parser.setLoadExternalDTD(false);
        parser.setDisableDefaultEntityResolution(true);
        // Entities are expanded in place, so elementChildren need not look inside reference nodes.
        parser.setCreateEntityReferenceNodes(false);
        ThrowingErrorHandler handler;
        parser.setErrorHandler(&handler);
        if (fromFile) {
            const std::u16string path = toXml(source);
            LocalFileInputSource input(path.c_str());
            parser.parse(input);
        } else {
            // The input source borrows the text, which outlives the parse; "adm" is just a name
            // for the buffer.
            MemBufInputSource input(reinterpret_cast<const XMLByte*>(source.data()), source.size(), "adm");
            parser.parse(input);
        }
        DOMDocument* document = parser.getDocument();
        if (document == nullptr || document->getDocumentElement() == nullptr) {
            error = "no document element";
        } else {
            // The document belongs to the parser and goes away with it, so whatever the tree keeps
            // is copied into strings and nodes during this call.
            parse_document(document);
            return true;
        }
    } catch (const SAXParseException& exception) {
        error = transcode(exception.getMessage());
    } catch (const XMLException& exception) {
        error = transcode(exception.getMessage());
    } catch (const DOMException& exception) {
        error = transcode(exception.getMessage());
    } catch (const std::exception& exception) {
        error = exception.what();
    } catch (...) {
        error = "unknown error";
    }
    LOG4CPLUS_ERROR(treeLogger(), "Error during parsing memory stream: Exception message is:\n" << error);
    return false;
}

void DecisionTreePrivate::parse_document(DOMDocument* document)
{
    LOG4CPLUS_DEBUG(treeLogger(), "Parsing XML document");
    // The sections may stand in any order in the document, since each step searches for its own by
    // name.
    parseDefinitions(document);
    parseConditions(document);
    parseActions(document);
    LOG4CPLUS_DEBUG(treeLogger(), "Finished to parse XML document");
}

bool DecisionTreePrivate::parseDefinitions(DOMDocument* document)
{
    // With emplace the first value of a repeated id stays, within a document and across builds.
    for (DOMNode* def : sectionItems(document, "definitions", "def"))
        _definitions.emplace(getAttribute(def, "id"), getAttribute(def, "value"));
    return true;
}

// Stores each condition under its id for parseConditionsList to copy. Operands are parsed once
// here, but "cfg" and "param" ones stay unresolved until a walk reads them. The first condition
// with a given id stays.
bool DecisionTreePrivate::parseConditions(DOMDocument* document)
{
    for (DOMNode* conditionNode : sectionItems(document, "conditions", "condition")) {
        const std::string id = getAttribute(conditionNode, "id");
        const std::vector<DOMNode*> children = elementChildren(conditionNode);
        if (children.empty())
            continue;
        // Only the first element child of a condition counts.
        DOMNode* expression = children.front();
        const std::string opText = getAttribute(expression, "op");
        // With an unknown operator the condition is still stored, so nodes can refer to it; it
        // evaluates to false, and to true under "!".
        mv_op_type_t op = OP_INVALID;
        const auto found = operators().find(opText);
        if (found == operators().end())
            LOG4CPLUS_ERROR(treeLogger(), "Invalid operation type " << opText);
        else
            op = found->second;
        MultiValue left = parseValue(getAttribute(expression, "left"));
        MultiValue right = parseValue(getAttribute(expression, "right"));
        // The marks start at 0; each node's copy gets its own from the node's condition list.
        _conditions.emplace(id, Condition(left, right, op, id, 0));
    }
    return true;
}

// Reads the first "actions" section and ignores later ones. It goes into the existing root, so a
// second build appends its nodes after those of the first.
bool DecisionTreePrivate::parseActions(DOMDocument* document)
{
    DOMElement* adm = document->getDocumentElement();
    if (adm == nullptr || elementName(adm) != "adm")
        return true;
    for (DOMNode* section : elementChildren(adm)) {
        if (elementName(section) == "actions") {
            parseActionNode(section, _root);
            break;
        }
    }
    return true;
}

// Fills one node, then goes down into its child elements. The node joins its parent before its own
// children are read, and siblings are read in turn, so the lists keep document order.
bool DecisionTreePrivate::parseActionNode(DOMNode* element, DecisionNode* node)
{
    if (element == nullptr || node == nullptr)
        return false;
    const std::string elementText = elementName(element);
    const std::string id = getAttribute(element, "id");
    // An element without an id goes by its tag name, which for an action is also the name passed
    // to execute.
    node->set_node_name(id.empty() ? elementText : id);
    const node_type_t type = getNodeType(element->getNodeName());
    if (type == NODE_UNKNOWN)
        LOG4CPLUS_ERROR(treeLogger(), "Failed to find node identificator: " << elementText);

    // The top "actions" element is kept out of this: its conditions are not read and it has no
    // parent to join.
    if (type == NODE_SWITCH || type == NODE_CASE || type == NODE_ACTION) {
        if (type == NODE_ACTION)
            node->set_flag(parseFlags(getAttribute(element, "flags")));
        parseConditionsList(getAttribute(element, "condition"), node);
    }

    for (DOMNode* child : elementChildren(element)) {
        const node_type_t childType = getNodeType(child->getNodeName());
        if (childType == NODE_PARAMS) {
            // Only action nodes can hold parameters; under a switch or a case the element is
            // logged and skipped.
            auto* action = dynamic_cast<ActionNode*>(node);
            if (action == nullptr) {
                LOG4CPLUS_ERROR(treeLogger(), "bad cast from decision_node to ActionNode");
                continue;
            }
            parseParams(child, action);
            continue;
        }
        // Null for an unknown tag, which is logged, and for a stray "param", which is skipped
        // silently.
        DecisionNode* childNode = DecisionNode::createDecisionNode(childType);
        if (childNode == nullptr) {
            if (childType == NODE_UNKNOWN)
                LOG4CPLUS_ERROR(treeLogger(), "Failed to find node identificator: " << elementName(child));
            continue;
        }
        // Has to come before the recursive call, which attaches the node through its parent
        // pointer.
        childNode->set_parrent(node);
        parseActionNode(child, childNode);
        // An "actions" element below the top one is never attached: free it.
        const bool attached = !node->children().empty() && node->children().back() == childNode;
        // Deeper nodes attach to childNode and not to node, so the last child of node is childNode
        // exactly when it was attached.
        if (!attached)
            destroy_nodes(childNode);
    }
    return true;
}

// Adds to the node's map, so several "params" elements are merged and a repeated id takes its last
// value.
bool DecisionTreePrivate::parseParams(DOMNode* element, ActionNode* node)
{
    for (DOMNode* child : elementChildren(element)) {
        if (elementName(child) != "param") {
            LOG4CPLUS_ERROR(treeLogger(), "Fatal error : bad item in <params> tag. It should be only <param>");
            continue;
        }
        const std::string id = getAttribute(child, "id");
        const MultiValue value = parseValue(getAttribute(child, "value"));
        // Parameters are kept as plain texts, so numbers are rejected, and so are "cfg" and
        // "param" values, which are still unresolved here.
        if (value.subtype() != MV_STRING) {
            LOG4CPLUS_ERROR(treeLogger(), "Fatal error: bad value inside <params> tag");
            continue;
        }
        LOG4CPLUS_DEBUG(treeLogger(), "Parameter ID:" << id << " Value:" << value.value<const std::string&>());
        node->params()[id] = value.value<std::string>();
    }
    return true;
}

// Turns a text such as "a,!b|c" into marked conditions: a gets 0, b gets COND_AND and COND_NOT (4
// + 1 = 5), c gets COND_OR (2). It also attaches the node to its parent, even when the list is
// empty.
bool DecisionTreePrivate::parseConditionsList(const std::string& list, DecisionNode* node)
{
    if (!list.empty()) {
        LOG4CPLUS_DEBUG(treeLogger(), "Condition: " << list);
        cond_flag_t pending = 0;
        for (std::string token : split(list, ",|", true)) {
            if (token == ",") {
                pending |= COND_AND;
                continue;
            }
            if (token == "|") {
                pending |= COND_OR;
                continue;
            }
            if (!token.empty() && token[0] == '!') {
                pending |= COND_NOT;
                token.erase(0, 1);
            }
            const auto found = _conditions.find(token);
            if (found == _conditions.end()) {
                LOG4CPLUS_WARN(treeLogger(), "Can't process condition: " << token);
                continue;
            }
            // A copy, so the marks set for this node do not reach the entry that other nodes copy
            // from.
            Condition condition = found->second;
            std::get<4>(condition) = pending;
            node->add_condition(condition);
            pending = 0;
        }
    }
    if (node->parrent() != nullptr)
        node->parrent()->add_child(node);
    return true;
}

MultiValue DecisionTreePrivate::parseValue(const std::string& text)
{
    const auto definition = _definitions.find(text);
    if (definition != _definitions.end())
        return parseSingle(definition->second, text);
    const std::vector<std::string> parts = split(text, "|", false);
    if (parts.size() >= 2) {
        std::vector<MultiValue> elements;
        elements.reserve(parts.size());
        // The parts no longer contain "|", so this recursion goes one level deep.
        for (const std::string& part : parts)
            elements.push_back(parseValue(part));
        return MultiValue(elements);
    }
    return parseSingle(text, text);
}

// The original is the text as the document gave it, kept for the log, because text may already be
// a definition's value.
MultiValue DecisionTreePrivate::parseSingle(const std::string& text, const std::string& original)
{
    const size_t separator = text.find("://");
    if (text.size() < 3 || separator == std::string::npos) {
        LOG4CPLUS_ERROR(treeLogger(), "Failed to find parameter id for the value:" << original);
        return MultiValue();
    }
    const std::string kind = text.substr(0, separator);
    const std::string body = text.substr(separator + 3);
    if (kind == "cfg")
        return MultiValue(body, MV_CFG, MV_UNRESOLVED);
    if (kind == "param") {
        const auto found = parameterKeys().find(body);
        if (found == parameterKeys().end()) {
            LOG4CPLUS_ERROR(treeLogger(), "Failed to find parameter key for the value:" << original);
            return MultiValue();
        }
        // The number is a sample key and not a literal; MV_UNRESOLVED is what makes resolve_value
        // look it up.
        return MultiValue(found->second, MV_PARAM, MV_UNRESOLVED);
    }
    if (kind == "constant")
        return parseLiteral(body, original);
    LOG4CPLUS_ERROR(treeLogger(), "Failed to find value type:" << original);
    return MultiValue();
}

MultiValue DecisionTreePrivate::parseMultiValue(const std::string& body)
{
    return parseLiteral(body, body);
}

MultiValue DecisionTreePrivate::parseLiteral(const std::string& body, const std::string& original)
{
    // Only the first colon splits, so a STRING literal may contain more: "STRING:a:b" gives "a:b".
    const size_t colon = body.find(':');
    if (colon == std::string::npos) {
        LOG4CPLUS_ERROR(treeLogger(), "Failed to find parameter id for the value:" << body);
        return MultiValue();
    }
    const std::string keyword = body.substr(0, colon);
    const std::string literal = body.substr(colon + 1);
    const auto found = subtypes().find(keyword);
    if (found == subtypes().end()) {
        LOG4CPLUS_ERROR(treeLogger(), "Failed to find value type:" << body);
        return MultiValue();
    }
    try {
        switch (found->second) {
        case MV_UINT32:
            // std::stoi throws when the text does not start with a number or the number does not
            // fit an int; the handler below turns both into an unset value.
            return MultiValue(std::stoi(literal), MV_CONSTANT, MV_UINT32);
        case MV_DOUBLE:
            // The number is read at float precision and then widened, so 0.1 is held as about
            // 0.1000000015.
            return MultiValue(static_cast<double>(std::stof(literal)), MV_CONSTANT, MV_DOUBLE);
        case MV_BOOL:
            // The comparison yields a bool, which selects the constructor for flags; 0 is false
            // and other numbers are true.
            return MultiValue(std::stoi(literal) != 0, MV_CONSTANT, MV_BOOL);
        default:
            return MultiValue(literal, MV_CONSTANT, MV_STRING);
        }
    } catch (const std::exception&) {
        LOG4CPLUS_ERROR(treeLogger(), "Failed to read the number of the value:" << original);
        return MultiValue();
    }
}

// "ASYNC" gives 1 and an empty text 0. Tokens are matched exactly, without trimming blanks, and
// unknown ones are logged and left out.
node_flag_t DecisionTreePrivate::parseFlags(const std::string& text)
{
    node_flag_t flags = 0;
    for (const std::string& token : split(text, ",", false)) {
        const auto found = nodeFlags().find(token);
        if (found == nodeFlags().end())
            LOG4CPLUS_ERROR(treeLogger(), "Invalid flag " << token);
        else
            flags |= found->second;
    }
    return flags;
}

node_type_t DecisionTreePrivate::getNodeType(const char16_t* name)
{
    const auto found = nodeTypes().find(transcode(name));
    return found == nodeTypes().end() ? NODE_UNKNOWN : found->second;
}

// Cuts at each delimiter character and keeps empty tokens: "a,,b" gives "a", "" and "b", while an
// empty text gives no token. With keepDelimiters "a|b" gives "a", "|" and "b", which lets
// parseConditionsList see how conditions are joined.
std::vector<std::string> DecisionTreePrivate::split(const std::string& text, const std::string& delimiters,
                                                    bool keepDelimiters)
{
    std::vector<std::string> tokens;
    if (text.empty())
        return tokens;
    std::string current;
    for (const char c : text) {
        if (delimiters.find(c) == std::string::npos) {
            current += c;
            continue;
        }
        tokens.push_back(current);
        current.clear();
        if (keepDelimiters)
            tokens.emplace_back(1, c);
    }
    // The rest after the last delimiter, empty when the text ends with one.
    tokens.push_back(current);
    return tokens;
}

// A missing attribute reads as an empty text, as DOM defines it, so callers cannot tell it from an
// empty one.
std::string DecisionTreePrivate::getAttribute(DOMNode* node, const std::string& name)
{
    auto* element = dynamic_cast<DOMElement*>(node);
    if (element == nullptr)
        return {};
    const std::u16string attributeName = toXml(name);
    return transcode(element->getAttribute(attributeName.c_str()));
}

// Callable without an object, but the XML library must be initialised at that time, which a living
// tree ensures.
std::string DecisionTreePrivate::transcode(const char16_t* text)
{
    if (text == nullptr)
        return {};
    TranscodeToStr converted(text, "UTF-8");
    return std::string(reinterpret_cast<const char*>(converted.str()), converted.length());
}

// Frees a node and everything below it. The node is not removed from its parent's list, so this is
// for the root or for a node that was never attached.
void DecisionTreePrivate::destroy_nodes(DecisionNode* node)
{
    if (node == nullptr)
        return;
    // Copied first, because deleting the node destroys its own list.
    const NodeList children = node->children();
    delete node;
    for (DecisionNode* child : children)
        destroy_nodes(child);
}

namespace {

// Prints depth first. A child's conditions come just before the child's own line, so those of the
// node passed in are left to the caller.
void writeNode(std::ostream& out, const DecisionNode& node)
{
    out << node << "children:" << node.children().size() << '\n';
    for (const DecisionNode* child : node.children()) {
        for (const Condition& condition : child->conditions()) {
            out << "left:" << std::get<0>(condition) << " right:" << std::get<1>(condition)
                << " op_code:" << static_cast<int>(std::get<2>(condition)) << " name:" << std::get<3>(condition)
                << " flags:" << std::get<4>(condition);
        }
        writeNode(out, *child);
    }
}

} // namespace

std::ostream& operator<<(std::ostream& out, const DecisionTreePrivate& tree)
{
    const char* rule = "------------\n";
    out << rule << "Definitions:\n" << rule;
    // The maps are ordered by id, so definitions and conditions are printed in that order, while
    // the tree part follows the document.
    for (const auto& [id, value] : tree.definitions())
        out << id << " = " << value << '\n';
    out << rule << "Conditions:\n" << rule;
    for (const auto& [id, condition] : tree.conditions())
        out << id << " [" << std::get<3>(condition) << "]\n";
    out << rule << "Decision Tree:\n" << rule;
    if (tree.getRoot() != nullptr)
        writeNode(out, *tree.getRoot());
    return out;
}

DecisionTree::DecisionTree() : _tree(std::make_unique<DecisionTreePrivate>()) {}

DecisionTree::~DecisionTree() = default;

bool DecisionTree::build(const std::string& path)
{
    return _tree->build(path);
}

bool DecisionTree::buildFromMem(const std::string& text)
{
    return _tree->buildFromMem(text);
}

// The tree keeps ownership; the pointer is valid for as long as this object lives.
DecisionNode* DecisionTree::getRoot() const
{
    return _tree->getRoot();
}

std::ostream& operator<<(std::ostream& out, const DecisionTree& tree)
{
    return out << tree.tree();
}

} // namespace Tivor::BLLibrary
