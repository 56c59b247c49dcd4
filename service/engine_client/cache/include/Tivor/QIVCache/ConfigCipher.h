#pragma once
// Enciphers the verdict cache file with the configuration file's cipher. One is made for
// each save and each load, so the key material is built anew each time.

#include <memory>
#include <string>

namespace Tivor {

class SecretStore;

namespace Configuration {
class EncryptingConfigurationSerializer;
}

class ConfigCipher {
public:
    explicit ConfigCipher(SecretStore& secrets);
    ~ConfigCipher();
    ConfigCipher(const ConfigCipher&) = delete;
    ConfigCipher& operator=(const ConfigCipher&) = delete;

    // Raw bytes in and out. False, with the cipher's complaint logged, when it fails (missing
    // secrets included).
    bool encrypt(const std::string& plain, std::string& out);
    bool decrypt(const std::string& enciphered, std::string& out);

private:
    std::unique_ptr<Configuration::EncryptingConfigurationSerializer> _serializer;
};

} // namespace Tivor
