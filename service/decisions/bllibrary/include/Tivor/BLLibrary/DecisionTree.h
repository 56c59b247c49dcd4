#pragma once

#include "Tivor/BLLibrary/DecisionNode.h"

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace Tivor::BLLibrary {

// Builds the decision tree from its XML document ("adm": definitions, conditions,
// actions). Invalid items are logged and skipped; nothing throws out of a build.
class DecisionTreePrivate {
public:
    DecisionTreePrivate();
    ~DecisionTreePrivate();
    DecisionTreePrivate(const DecisionTreePrivate&) = delete;
    DecisionTreePrivate& operator=(const DecisionTreePrivate&) = delete;

    // Parse a document file or text and add it to the tree; false when it is not XML.
    bool build(const std::string& path);
    bool buildFromMem(const std::string& text);
    DecisionNode* getRoot() const { return _root; }

    void parse_document(xercesc::DOMDocument* document);
    bool parseDefinitions(xercesc::DOMDocument* document);
    bool parseConditions(xercesc::DOMDocument* document);
    bool parseActions(xercesc::DOMDocument* document);
    bool parseActionNode(xercesc::DOMNode* element, DecisionNode* node);
    bool parseParams(xercesc::DOMNode* element, ActionNode* node);
    bool parseConditionsList(const std::string& list, DecisionNode* node);
    MultiValue parseValue(const std::string& text);
    MultiValue parseMultiValue(const std::string& body);
    node_flag_t parseFlags(const std::string& text);

    static node_type_t getNodeType(const char16_t* name);
    static std::vector<std::string> split(const std::string& text, const std::string& delimiters,
                                          bool keepDelimiters);
    static std::string getAttribute(xercesc::DOMNode* node, const std::string& name);
    static std::string transcode(const char16_t* text);
    static void destroy_nodes(DecisionNode* node);

    const std::map<std::string, std::string>& definitions() const { return _definitions; }
    const std::map<std::string, Condition>& conditions() const { return _conditions; }

    // Sample property keys by the parameter names of "param://" values.
    static const std::map<std::string, int>& parameterKeys();

private:
    bool parse(const std::string& source, bool fromFile);
    MultiValue parseSingle(const std::string& text, const std::string& original);
    MultiValue parseLiteral(const std::string& body, const std::string& original);

    std::map<std::string, std::string> _definitions;
    std::map<std::string, Condition> _conditions;
    DecisionNode* _root;
};

std::ostream& operator<<(std::ostream& out, const DecisionTreePrivate& tree);

// A decision tree with a tree of its own: two objects never see each other's documents.
// A process that walks one tree everywhere makes one DecisionTree and hands it round.
class DecisionTree {
public:
    DecisionTree();
    ~DecisionTree();
    DecisionTree(const DecisionTree&) = delete;
    DecisionTree& operator=(const DecisionTree&) = delete;

    bool build(const std::string& path);
    bool buildFromMem(const std::string& text);
    DecisionNode* getRoot() const;

    const DecisionTreePrivate& tree() const { return *_tree; }

private:
    std::unique_ptr<DecisionTreePrivate> _tree;
};

std::ostream& operator<<(std::ostream& out, const DecisionTree& tree);

} // namespace Tivor::BLLibrary
