#pragma once

#include "Tivor/Configuration/AbstractConfigurationSerializer.h"

namespace Tivor::Configuration {

// JSON text, indented 2 spaces.
class PlainTextConfigurationSerializer : public AbstractConfigurationSerializer {
public:
    void load(Poco::Util::JSONConfiguration& tree, const std::string& path) override;
    void save(const Poco::Util::JSONConfiguration& tree, const std::string& path) override;
};

} // namespace Tivor::Configuration
