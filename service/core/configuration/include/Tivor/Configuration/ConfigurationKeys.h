#pragma once

// Names of every configuration key, the attribute names of a key's object in the
// configuration file, and the list separators. Include this header wherever a key is named.

#include <string>

namespace Tivor {

// Elements of a stored text list are joined by this one character.
inline const std::string StringListSeparator = "\n";
// Each of these characters separates the numbers of a stored unsigned list.
inline const std::string Uint64ListSeparator = ",;[]{}";

namespace Configuration {

// Attribute members of a key's object in the configuration file.
inline const std::string PROP_LOCKED_VALUE = "locked_value";
inline const std::string PROP_USER_VALUE = "user_value";
inline const std::string PROP_LOCKED = "locked";
inline const std::string PROP_ATTRS = "attrs";
inline const std::string MIGRATE = "migrate";

// One constant per key, named after the key with "." replaced by "_".
#define HX_OPTION(ident, key, type, flag, description, profiles, value) inline const std::string ident = key;
#define HX_MORE(ident, profiles, value)
#include "Tivor/Configuration/ConfigurationOptions.inc"
#undef HX_OPTION
#undef HX_MORE

// Keys whose values are secrets: never readable by clients that ask for the read
// permission check, and never written to a log ("<redacted>" stands in their place).
inline const std::string SecretKeys[] = {
    proxy_password,
    sts_access_token,
    sts_refresh_token,
    sts_client_secret,
    sts_client_secondarysecret,
    product_license_zazodizoz_secret,
    product_url_shop_token_key,
    engine_url_tech_license_key,
};

bool isSecretKey(const std::string& key);

// The value as it may appear in a log line: "<redacted>" for a secret key.
std::string loggableValue(const std::string& key, const std::string& value);

} // namespace Configuration
} // namespace Tivor
