#include "Tivor/Configuration/EncryptingConfigurationSerializer.h"

#include "Tivor/SecretStore.h"

#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/CipherKey.h>

namespace Tivor::Configuration {

namespace {

constexpr int CipherIterations = 2000;
const char* const CipherDigest = "md5";

} // namespace

EncryptingConfigurationSerializer::EncryptingConfigurationSerializer()
    : EncryptingConfigurationSerializer(SecretStore::instance())
{
}

EncryptingConfigurationSerializer::EncryptingConfigurationSerializer(SecretStore& secrets) : _secrets(secrets) {}

Poco::AutoPtr<Poco::Crypto::Cipher> EncryptingConfigurationSerializer::cipher() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_cipher.isNull()) {
        const std::string passphrase = _secrets.get(PassphraseSecret);
        const std::string salt = _secrets.get(SaltSecret);
        const std::string name = _secrets.get(CipherNameSecret);
        const Poco::Crypto::CipherKey key(name, passphrase, salt, CipherIterations, CipherDigest);
        _cipher = Poco::Crypto::CipherFactory::defaultFactory().createCipher(key);
    }
    return _cipher;
}

void EncryptingConfigurationSerializer::load(ConfigurationTree& tree, const std::string& path)
{
    auto shared = cipher();
    std::string bytes;
    try {
        bytes = readWhole(path);
    } catch (const Poco::FileNotFoundException&) {
        // A missing file reads as no bytes, which do not decipher.
    }
    parseInto(tree, shared->decryptString(bytes, Poco::Crypto::Cipher::ENC_NONE));
}

void EncryptingConfigurationSerializer::save(const ConfigurationTree& tree, const std::string& path)
{
    auto shared = cipher();
    writeWhole(path, shared->encryptString(render(tree), Poco::Crypto::Cipher::ENC_NONE));
}

} // namespace Tivor::Configuration
