/*
 * Walks rule expressions and collects the condition operands that exist as keys in the default
 * configuration profile. Set and restore expressions add nothing.
 */
#include "Tivor/PBM/RulesParser.h"

#include <Poco/String.h>

namespace Tivor::PBM {

using Configuration::IConfigurationManager;

RulesParser::RulesParser(IConfigurationManager& configuration) : _configuration(configuration) {}

void RulesParser::visit(SetExpression* /*expression*/) {}

void RulesParser::visit(RestoreExpression* /*expression*/) {}

void RulesParser::visit(IfExpression* expression)
{
    updateConfigKeys(expression->left());
    updateConfigKeys(expression->right());
    // Both branches are visited whatever the condition, so nested conditions are found too.
    for (Expression* child : expression->bodyChildren())
        child->accept(*this);
    for (Expression* child : expression->elseChildren())
        child->accept(*this);
}

void RulesParser::updateConfigKeys(const std::string& operand)
{
    // Operands that are not keys, such as literals, fail this lookup and are dropped.
    const std::string key = Poco::trim(operand);
    if (_configuration.isKeyExists(IConfigurationManager::PROFILE_DEFAULT, key))
        _keys.insert(key);
}

std::set<std::string> RulesParser::getRulesDependentConfigs() const
{
    return _keys;
}

} // namespace Tivor::PBM
