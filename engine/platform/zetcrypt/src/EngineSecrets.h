// The engine's reader of the installation's secrets file. The engine cannot link the
// service's reader (x86_64), so this is the engine tree's one copy of its rules: a regular
// file owned by the running user with no group or other bits, one flat JSON object of texts.
// No value ever appears in a result or an error.
#pragma once

#include <string>

namespace zetcrypt {

enum class SecretStatus {
    Found,
    FileUnusable, // missing, not a regular file, another owner, group or other bits
    NotAnObject,  // not JSON, or not one object of texts
    Missing,      // the file is sound but lacks the entry
};

// <data>/etc/hx_secrets.json, the data folder being APP_DATAPATH with a "/", else "./".
std::string secretsPath();

SecretStatus readSecret(const std::string& path, const std::string& name, std::string& value);

} // namespace zetcrypt
