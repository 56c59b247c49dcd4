/*
 * Declares the serializer that keeps the configuration tree as readable JSON and, unlike its
 * enciphering sibling, takes no secret store.
 */
#pragma once

#include "Tivor/Configuration/AbstractConfigurationSerializer.h"

namespace Tivor::Configuration {

// JSON text, indented 2 spaces.
class PlainTextConfigurationSerializer : public AbstractConfigurationSerializer {
public:
    void load(ConfigurationTree& tree, const std::string& path) override;
    void save(const ConfigurationTree& tree, const std::string& path) override;
};

} // namespace Tivor::Configuration
