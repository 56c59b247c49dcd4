#pragma once

#include "Tivor/Configuration/AbstractConfigurationSerializer.h"

#include <Poco/AutoPtr.h>
#include <Poco/Crypto/Cipher.h>

#include <mutex>

namespace Tivor {
class SecretStore;
}

namespace Tivor::Configuration {

// The JSON text of the plain serializer, enciphered as raw bytes (no header, no encoding).
//
// The cipher comes from the secrets file (config.cipher.name, config.cipher.passphrase,
// config.cipher.salt; 2000 iterations, md5) and is built on the first load, save or
// cipher() call, not at construction, so programs that never touch a configuration file
// need no secrets. When the secrets are unusable those calls throw Tivor::SecretError.
class EncryptingConfigurationSerializer : public AbstractConfigurationSerializer {
public:
    // Secret entries that make up the cipher.
    static constexpr const char* CipherNameSecret = "config.cipher.name";
    static constexpr const char* PassphraseSecret = "config.cipher.passphrase";
    static constexpr const char* SaltSecret = "config.cipher.salt";

    // The store must outlive the serializer.
    explicit EncryptingConfigurationSerializer(SecretStore& secrets);

    void load(ConfigurationTree& tree, const std::string& path) override;
    void save(const ConfigurationTree& tree, const std::string& path) override;

    // The cipher, shared (the verdict cache enciphers its own file with it).
    Poco::AutoPtr<Poco::Crypto::Cipher> cipher() const;

private:
    SecretStore& _secrets;
    mutable std::mutex _mutex;
    mutable Poco::AutoPtr<Poco::Crypto::Cipher> _cipher;
};

} // namespace Tivor::Configuration
