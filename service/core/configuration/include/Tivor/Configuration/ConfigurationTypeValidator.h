#pragma once

#include "Tivor/Configuration/IConfigurationManager.h"

#include <Poco/Dynamic/Var.h>

namespace Tivor::Configuration {

// Whether a value (given as text) fits an option's type.
class ConfigurationTypeValidator {
public:
    bool validate(CONFIG_VALUE_TYPE type, const Poco::Dynamic::Var& value) const;

private:
    template <typename T>
    bool _validate(const Poco::Dynamic::Var& value) const;
};

} // namespace Tivor::Configuration
