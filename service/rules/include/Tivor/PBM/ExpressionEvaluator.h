#pragma once

#include "Tivor/Configuration/IConfigurationManager.h"
#include "Tivor/PBM/Expression.h"

#include <Poco/Dynamic/Var.h>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace Tivor::PBM {

// True when the value converts to T without an error.
template <typename T>
bool isType(const Poco::Dynamic::Var& value)
{
    try {
        (void)value.convert<T>();
        return true;
    } catch (...) {
        return false;
    }
}

// Runs rules against the configuration: conditions compare operands (keys, definitions,
// literals, lists), actions write, lock and unlock keys of the default profile.
class ExpressionEvaluator : public Visitor {
public:
    using Operator = std::function<bool(const Poco::Dynamic::Var&, const Poco::Dynamic::Var&)>;

    explicit ExpressionEvaluator(Configuration::IConfigurationManager& configuration);

    void setDefinitions(const std::map<std::string, std::string>& definitions);
    // The value of an operand text; empty when it is nothing known.
    Poco::DynamicAny parseArg(std::string text);

    void visit(SetExpression* expression) override;
    void visit(RestoreExpression* expression) override;
    void visit(IfExpression* expression) override;

private:
    // definitionsSeen: the definitions this operand went through, so a cycle ends.
    Poco::DynamicAny parseArg(const std::string& text, std::set<std::string>& definitionsSeen);
    Poco::DynamicAny keyValue(const std::string& operand, const std::string& key);

    Configuration::IConfigurationManager& _configuration;
    std::map<std::string, Operator> _operators;
    std::map<std::string, std::string> _definitions;
};

} // namespace Tivor::PBM
