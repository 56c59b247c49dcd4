/*
 * Moves a walk through the decision tree, one node at a time. Processing a node tests its
 * children's conditions against the sample, pushes those that hold onto the context's stack and
 * returns the popped top as the next node, which gives a depth-first order. A switch pushes just
 * its first active child, while an action runs its callback before its children are considered.
 * What a walk has to remember is kept in the context, not in the nodes.
 */
#include "Tivor/BLLibrary/DecisionNode.h"

#include "TreeLog.h"

#include "Tivor/BLLibrary/ConfigurationCache.h"
#include "Tivor/BLLibrary/DecisionContext.h"
#include "Tivor/Sample/Sample.h"

#include <new>

namespace Tivor::BLLibrary {

// Null comes back for types without a node class, such as params and param, and also when memory
// runs out, so callers need one test for both.
DecisionNode* DecisionNode::createDecisionNode(node_type_t type)
{
    switch (type) {
    case NODE_ACTIONS:
        return new (std::nothrow) RootNode();
    case NODE_SWITCH:
        return new (std::nothrow) SwitchNode();
    case NODE_CASE:
        return new (std::nothrow) CaseNode();
    case NODE_ACTION:
        return new (std::nothrow) ActionNode();
    default:
        return nullptr;
    }
}

// Literals pass through unchanged. A key is looked up at each evaluation, so an action that
// changes the sample can affect conditions tested after it. When the context lacks what the lookup
// needs, the result is unset.
MultiValue DecisionNode::resolve_value(const MultiValue& value, DecisionContext* context)
{
    if (value.subtype() != MV_UNRESOLVED)
        return value;
    if (value.type() == MV_CFG) {
        if (context == nullptr || context->sample == nullptr || context->cache == nullptr)
            return MultiValue();
        return context->cache->getValue(static_cast<ConfigurationCache::CONFIG_PROFILE>(context->sample->profile),
                                        value.value<const std::string&>());
    }
    if (value.type() == MV_PARAM) {
        if (context == nullptr || context->sample == nullptr)
            return MultiValue();
        return MultiValue(context->sample->get(static_cast<Sample::SampleKey>(value.value<int>())), MV_CONSTANT,
                          MV_STRING);
    }
    return value;
}

namespace {
bool apply(mv_op_type_t op, const MultiValue& left, const MultiValue& right)
{
    switch (op) {
    case OP_EQUAL:
        return MultiValueOperators::equal(left, right);
    case OP_GREATER_THAN:
        return MultiValueOperators::greater(left, right);
    case OP_LESS_THAN:
        return MultiValueOperators::less(left, right);
    case OP_IS:
        return MultiValueOperators::is(left, right);
    default:
        return false;
    }
}
} // namespace

// Works from left to right with result as the running value. For "a|b,c" a true a ends the list at
// b; otherwise b is evaluated, and c only if b holds, which reads as a or (b and c). "a,b|c" is
// false as soon as a is, whatever c would give.
bool DecisionNode::is_active(DecisionContext* context) const
{
    if (_conditions.empty())
        return true;
    bool result = false;
    for (const Condition& condition : _conditions) {
        const cond_flag_t flags = std::get<4>(condition);
        // No precedence: the first mark that decides ends the list, so it nests to the right.
        if ((flags & COND_OR) != 0) {
            if (result)
                return true;
        } else if ((flags & COND_AND) != 0 && !result) {
            return false;
        }
        const mv_op_type_t op = std::get<2>(condition);
        // Overwriting the earlier result loses nothing: under OR it was false and under AND it was
        // true, so this condition alone decides.
        result = apply(op, resolve_value(std::get<0>(condition), context), resolve_value(std::get<1>(condition), context));
        if ((flags & COND_NOT) != 0)
            result = !result;
        LOG4CPLUS_DEBUG(treeLogger(), "Evaluating condition:" << std::get<3>(condition) << " result:" << result
                                                          << " op:" << static_cast<int>(op) << " flags:" << flags);
    }
    return result;
}

namespace {

// Pushes the active nodes of the range (only the first one unless all), then pops the top.
template <typename Iterator>
DecisionNode* pushActiveAndPop(DecisionContext* context, Iterator first, Iterator last, size_t count, bool all)
{
    if (context == nullptr)
        return nullptr;
    for (; first != last; ++first) {
        DecisionNode* node = *first;
        LOG4CPLUS_DEBUG(treeLogger(), "Process node:" << *node << " conditions:" << count);
        if (!node->is_active(context))
            continue;
        LOG4CPLUS_DEBUG(treeLogger(), "stack addr = " << std::hex << static_cast<const void*>(&context->stack));
        context->stack.push_back(node);
        LOG4CPLUS_DEBUG(treeLogger(), "Pushing to stack: " << *node << " stack size:" << context->stack.size());
        if (!all)
            break;
    }
    // When no child was active, the top is a node pushed at an earlier level, so the walk goes on
    // with what is still pending there.
    if (context->stack.empty())
        return nullptr;
    DecisionNode* next = context->stack.back();
    context->stack.pop_back();
    LOG4CPLUS_DEBUG(treeLogger(), "Popping from stack:" << *next << " stack size:" << context->stack.size());
    return next;
}

} // namespace

DecisionNode* DecisionNode::processNodeGeneral(DecisionContext* context, const NodeList& nodes, bool all)
{
    return pushActiveAndPop(context, nodes.begin(), nodes.end(), nodes.size(), all);
}

DecisionNode* DecisionNode::processChildren(DecisionContext* context)
{
    // Last child pushed first, so that the children are visited in document order.
    return pushActiveAndPop(context, _children.rbegin(), _children.rend(), _children.size(), true);
}

DecisionNode* DecisionNode::processNode(DecisionContext* context)
{
    return processChildren(context);
}

// Cases are tried in document order and the first active one wins. A case without conditions is
// always active, so the ones after it are not reached.
DecisionNode* SwitchNode::processNode(DecisionContext* context)
{
    return processNodeGeneral(context, children(), false);
}

// A postponed action pushes itself back, and a visit with resumed set skips the callback once, so
// a later run goes on to the children without executing the action again. Whoever resumes must
// also clear postponed, or the node is pushed back once more.
DecisionNode* ActionNode::processNode(DecisionContext* context)
{
    LOG4CPLUS_DEBUG(treeLogger(), "Processing ACTION node");
    if (context == nullptr || context->actions == nullptr) {
        LOG4CPLUS_DEBUG(treeLogger(), "ERROR, no action callbacks defined");
        return nullptr;
    }
    if (context->resumed) {
        context->resumed = false;
    } else {
        const bool async = (flags() & NODE_FLAG_ASYNC) != 0;
        if (async)
            context->async = true;
        // Set before execute, so the callback can read the parameters through the context; the
        // pointer leads into this node.
        context->params = &_params;
        // Each executed action overwrites this, so the last one decides whether the default action
        // is due.
        context->fireDefault = !context->actions->execute(name(), context);
        if (async)
            context->async = false;
    }
    if (context->postponed) {
        context->stack.push_back(this);
        LOG4CPLUS_DEBUG(treeLogger(), "Sample processing is postponed, stack size: " << context->stack.size());
        return nullptr;
    }
    return processChildren(context);
}

std::ostream& operator<<(std::ostream& out, const DecisionNode& node)
{
    if (!node.name().empty())
        out << node.name() << ' ';
    return out;
}

} // namespace Tivor::BLLibrary
