#pragma once

#include "Tivor/Configuration/IConfigurationManager.h"
#include "Tivor/PBM/Expression.h"

#include <set>
#include <string>

namespace Tivor::PBM {

// Collects the configuration keys that rule conditions read (the "if" operands that name
// a key), at any depth.
class RulesParser : public Visitor {
public:
    explicit RulesParser(Configuration::IConfigurationManager& configuration);

    void visit(SetExpression* expression) override;
    void visit(RestoreExpression* expression) override;
    void visit(IfExpression* expression) override;

    void updateConfigKeys(const std::string& operand);
    std::set<std::string> getRulesDependentConfigs() const;

private:
    Configuration::IConfigurationManager& _configuration;
    std::set<std::string> _keys;
};

} // namespace Tivor::PBM
