/*
 * Encrypts and decrypts strings with the cipher of an EncryptingConfigurationSerializer built on
 * the given secret store. Both directions run through guarded, which logs an exception and turns
 * it into false, so callers test the result instead of catching. ENC_NONE leaves the enciphered
 * text as raw bytes, and both directions must agree on that.
 */
#include "Tivor/QIVCache/ConfigCipher.h"

#include "QIVCacheLog.h"

#include "Tivor/Configuration/EncryptingConfigurationSerializer.h"

#include <Poco/Crypto/Cipher.h>
#include <Poco/Exception.h>

namespace Tivor {

namespace {

// Poco's what() is only the exception's name; its display text carries the reason.
template <typename Step>
bool guarded(const char* direction, Step step)
{
    try {
        step();
        return true;
    } catch (const Poco::Exception& e) {
        // Poco::Exception derives from std::exception, so its handler has to come first to be
        // reached.
        LOG4CPLUS_ERROR_FMT(cacheLogger(), "%s generated exception: what():%s", direction, e.displayText().c_str());
    } catch (const std::exception& e) {
        LOG4CPLUS_ERROR_FMT(cacheLogger(), "%s generated exception: what():%s", direction, e.what());
    }
    return false;
}

} // namespace

ConfigCipher::ConfigCipher(SecretStore& secrets)
    : _serializer(std::make_unique<Configuration::EncryptingConfigurationSerializer>(secrets))
{
}

ConfigCipher::~ConfigCipher() = default;

bool ConfigCipher::encrypt(const std::string& plain, std::string& out)
{
    // out is assigned only once the cipher call has returned; if that call throws, out keeps its
    // former value.
    return guarded("Encrypt", [&] { out = _serializer->cipher()->encryptString(plain, Poco::Crypto::Cipher::ENC_NONE); });
}

bool ConfigCipher::decrypt(const std::string& enciphered, std::string& out)
{
    return guarded("Decrypt",
                   [&] { out = _serializer->cipher()->decryptString(enciphered, Poco::Crypto::Cipher::ENC_NONE); });
}

} // namespace Tivor
