/*
 * Recognises secret keys by exact match against the SecretKeys array, and puts a fixed marker in
 * place of their values.
 */
#include "Tivor/Configuration/ConfigurationKeys.h"

#include <algorithm>
#include <iterator>

namespace Tivor::Configuration {

bool isSecretKey(const std::string& key)
{
    return std::find(std::begin(SecretKeys), std::end(SecretKeys), key) != std::end(SecretKeys);
}

std::string loggableValue(const std::string& key, const std::string& value)
{
    return isSecretKey(key) ? "<redacted>" : value;
}

} // namespace Tivor::Configuration
