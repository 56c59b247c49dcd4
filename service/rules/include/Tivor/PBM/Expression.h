#pragma once

#include <string>
#include <vector>

namespace Tivor::PBM {

class Visitor;

// A node of a behaviour rule.
class Expression {
public:
    virtual void accept(Visitor& visitor) = 0;
    virtual ~Expression() = default;
};

// Base of the action nodes (set, restore).
class LeafExpression : public Expression {};

// "if left op right": runs its body children when the condition holds, else its else
// children. Owns both lists.
class IfExpression : public Expression {
public:
    IfExpression(std::string left, std::string op, std::string right);
    ~IfExpression() override;
    IfExpression(const IfExpression&) = delete;
    IfExpression& operator=(const IfExpression&) = delete;

    void accept(Visitor& visitor) override;
    void addBodyChild(Expression* child);
    void addElseChild(Expression* child);

    const std::string& left() const { return _left; }
    const std::string& op() const { return _op; }
    const std::string& right() const { return _right; }
    const std::vector<Expression*>& bodyChildren() const { return _body; }
    const std::vector<Expression*>& elseChildren() const { return _else; }

private:
    std::string _left;
    std::string _op;
    std::string _right;
    std::vector<Expression*> _body;
    std::vector<Expression*> _else;
};

// Writes a key; "lock" mode locks it first so the value becomes its locked value.
class SetExpression : public LeafExpression {
public:
    SetExpression(std::string name, std::string value, std::string mode);
    void accept(Visitor& visitor) override;

    const std::string& name() const { return _name; }
    const std::string& value() const { return _value; }
    const std::string& mode() const { return _mode; }

private:
    std::string _name;
    std::string _value;
    std::string _mode;
};

// Unlocks a key, so that the user's value or the default is in force again.
class RestoreExpression : public LeafExpression {
public:
    // The value is read from the document and not kept.
    RestoreExpression(std::string name, const std::string& value);
    void accept(Visitor& visitor) override;

    const std::string& name() const { return _name; }

private:
    std::string _name;
};

class Visitor {
public:
    virtual void visit(SetExpression* expression) = 0;
    virtual void visit(RestoreExpression* expression) = 0;
    virtual void visit(IfExpression* expression) = 0;
    virtual ~Visitor() = default;
};

} // namespace Tivor::PBM
