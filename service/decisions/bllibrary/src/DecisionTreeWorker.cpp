/*
 * Drives a decision tree walk: the top node of the context's stack starts it, and each processNode
 * call returns the node to visit next, until null or a postponing action ends the loop.
 */
#include "Tivor/BLLibrary/DecisionTreeWorker.h"

#include "TreeLog.h"

namespace Tivor::BLLibrary {

bool DecisionTreeWorker::run(DecisionContext* context)
{
    if (context == nullptr) {
        LOG4CPLUS_ERROR(treeLogger(), "DecisionTreeWorker empty context");
        return false;
    }
    if (context->actions == nullptr) {
        LOG4CPLUS_ERROR(treeLogger(), "DecisionTreeWorker: no actions set");
        return false;
    }
    if (context->stack.empty()) {
        LOG4CPLUS_ERROR(treeLogger(), "Decision context call stack is empty");
        return false;
    }
    DecisionNode* node = context->stack.back();
    context->stack.pop_back();
    LOG4CPLUS_TRACE(treeLogger(), "--->Popping from stack: " << *node << " stack size = " << context->stack.size());
    while (node != nullptr && !context->postponed) {
        LOG4CPLUS_TRACE(treeLogger(), "---> " << *node);
        node = node->processNode(context);
    }
    // A postponed walk is unfinished, so the default action waits for a later run to reach the
    // end.
    if (!context->postponed && context->fireDefault) {
        LOG4CPLUS_TRACE(treeLogger(), "---> No actions fired, firing default action...");
        context->actions->execute("DEFAULT", context);
    }
    return true;
}

} // namespace Tivor::BLLibrary
