/*
 * Implements the rule tree's nodes: each accept passes the node's own type to the visitor, so
 * overload resolution picks the matching visit. An if node only stores its children and leaves it
 * to the visitor to choose which list to walk.
 */
#include "Tivor/PBM/Expression.h"

namespace Tivor::PBM {

IfExpression::IfExpression(std::string left, std::string op, std::string right)
    : _left(std::move(left)), _op(std::move(op)), _right(std::move(right))
{
}

// Deleting a nested if deletes its own children in turn, so a node may sit in one list only, and
// only once.
IfExpression::~IfExpression()
{
    for (Expression* child : _body)
        delete child;
    for (Expression* child : _else)
        delete child;
}

void IfExpression::accept(Visitor& visitor)
{
    visitor.visit(this);
}

void IfExpression::addBodyChild(Expression* child)
{
    _body.push_back(child);
}

void IfExpression::addElseChild(Expression* child)
{
    _else.push_back(child);
}

SetExpression::SetExpression(std::string name, std::string value, std::string mode)
    : _name(std::move(name)), _value(std::move(value)), _mode(std::move(mode))
{
}

void SetExpression::accept(Visitor& visitor)
{
    visitor.visit(this);
}

RestoreExpression::RestoreExpression(std::string name, const std::string& /*value*/) : _name(std::move(name)) {}

void RestoreExpression::accept(Visitor& visitor)
{
    visitor.visit(this);
}

} // namespace Tivor::PBM
