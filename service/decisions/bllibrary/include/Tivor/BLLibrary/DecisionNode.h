#pragma once

#include "Tivor/BLLibrary/MultiValue.h"

#include <cstdint>
#include <list>
#include <map>
#include <ostream>
#include <string>
#include <tuple>

namespace Tivor::BLLibrary {

struct DecisionContext;

// Element names of the tree's nodes.
enum node_type_t : int32_t {
    NODE_UNKNOWN = 0,
    NODE_ACTIONS = 1,
    NODE_SWITCH = 2,
    NODE_CASE = 3,
    NODE_ACTION = 4,
    NODE_PARAMS = 5,
    NODE_PARAM = 6,
};

// Operators of a condition; OP_INVALID never holds.
enum mv_op_type_t : int32_t {
    OP_INVALID = 0,
    OP_EQUAL = 1,
    OP_GREATER_THAN = 2,
    OP_LESS_THAN = 3,
    OP_IS = 4,
};

// Bits of an action node's "flags".
using node_flag_t = uint32_t;
constexpr node_flag_t NODE_FLAG_ASYNC = 1;

// Marks of a condition in a node's condition list.
using cond_flag_t = uint32_t;
constexpr cond_flag_t COND_NOT = 1;
constexpr cond_flag_t COND_OR = 2;
constexpr cond_flag_t COND_AND = 4;

// left, right, operator, condition id, marks
using Condition = std::tuple<MultiValue, MultiValue, mv_op_type_t, std::string, cond_flag_t>;
using ConditionList = std::list<Condition>;

class DecisionNode;
using NodeList = std::list<DecisionNode*>;

// A node of the decision tree. The tree is read-only while it is walked; a node owns
// neither its children (DecisionTreePrivate::destroy_nodes frees them) nor its parent.
class DecisionNode {
public:
    DecisionNode() = default;
    DecisionNode(const DecisionNode&) = delete;
    DecisionNode& operator=(const DecisionNode&) = delete;

    // The next node of the walk, or null when it ends (or is postponed).
    virtual DecisionNode* processNode(DecisionContext* context);
    virtual ~DecisionNode() = default;

    // A new node of the type (actions, switch, case, action), or null.
    static DecisionNode* createDecisionNode(node_type_t type);

    void add_child(DecisionNode* child) { _children.push_back(child); }
    void add_condition(const Condition& condition) { _conditions.push_back(condition); }
    void set_flag(node_flag_t flags) { _flags = flags; }
    void set_node_name(const std::string& name) { _name = name; }
    void set_parrent(DecisionNode* parent) { _parent = parent; }

    DecisionNode* parrent() const { return _parent; }
    node_flag_t flags() const { return _flags; }
    std::string node_name() const { return _name; }
    const std::string& name() const { return _name; }
    NodeList& children() { return _children; }
    const NodeList& children() const { return _children; }
    ConditionList& conditions() { return _conditions; }
    const ConditionList& conditions() const { return _conditions; }

    // Whether the node's condition list holds for the context's sample.
    bool is_active(DecisionContext* context) const;
    // A configuration key (through the context's cache) or a sample property read as a
    // constant text; anything else copied.
    static MultiValue resolve_value(const MultiValue& value, DecisionContext* context);
    // Pushes the active nodes of the list (only the first one unless all), then pops the top.
    static DecisionNode* processNodeGeneral(DecisionContext* context, const NodeList& nodes, bool all);

protected:
    // Children visited in document order: pushed last to first.
    DecisionNode* processChildren(DecisionContext* context);

private:
    ConditionList _conditions;
    NodeList _children;
    DecisionNode* _parent = nullptr;
    std::string _name;
    node_flag_t _flags = 0;
};

class RootNode : public DecisionNode {};

class CaseNode : public DecisionNode {};

class SwitchNode : public DecisionNode {
public:
    DecisionNode* processNode(DecisionContext* context) override;
};

class ActionNode : public DecisionNode {
public:
    using Params = std::map<std::string, std::string>;

    DecisionNode* processNode(DecisionContext* context) override;

    Params& params() { return _params; }
    const Params& params() const { return _params; }

private:
    Params _params;
};

// The node's name and a blank, or nothing when it has no name.
std::ostream& operator<<(std::ostream& out, const DecisionNode& node);

} // namespace Tivor::BLLibrary
