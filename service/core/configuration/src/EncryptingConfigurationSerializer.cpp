#include "Tivor/Configuration/EncryptingConfigurationSerializer.h"

#include "Tivor/Base/SecretStore.h"

#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/CipherKey.h>
#include <Poco/Crypto/CryptoTransform.h>

namespace Tivor::Configuration {

namespace {

constexpr int CipherIterations = 2000;
const char* const CipherDigest = "md5";

// What Cipher::encryptString(text, ENC_NONE) gives, without its stream copies, which cost
// more than the cipher itself on a configuration-sized text.
std::string encipher(Poco::Crypto::Cipher& cipher, const std::string& text)
{
    Poco::Crypto::CryptoTransform::Ptr transform = cipher.createEncryptor();
    const auto block = static_cast<std::streamsize>(transform->blockSize());
    // Room for the text, what a partial block carries over, and the final two blocks.
    std::string out(text.size() + 3 * static_cast<size_t>(block), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    const auto room = static_cast<std::streamsize>(out.size());
    std::streamsize size = transform->transform(reinterpret_cast<const unsigned char*>(text.data()),
                                                static_cast<std::streamsize>(text.size()), bytes, room);
    size += transform->finalize(bytes + size, room - size);
    out.resize(static_cast<size_t>(size));
    return out;
}

} // namespace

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
    writeWhole(path, encipher(*shared, render(tree)));
}

} // namespace Tivor::Configuration
