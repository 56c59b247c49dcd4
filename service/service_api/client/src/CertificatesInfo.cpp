/*
 * Holds a client's key pair as a CZMQ certificate and the server's public key as text. Each object
 * owns its certificate, so copies duplicate it. The setters build or check the new value first and
 * replace the old one only on success.
 */
#include "Tivor/ServiceAPIClient/CertificatesInfo.h"

#include <czmq.h>

#include <cstring>

namespace Tivor::ServiceAPI {

namespace {

// Z85 turns 5 characters into 4 bytes, so 40 characters fill exactly the 32 bytes at out; the
// length check keeps the decoder within that buffer.
bool decodeKey(const char* text, byte* out)
{
    if (text == nullptr || std::strlen(text) != CertificatesInfo::KeyLength) {
        return false;
    }
    return zmq_z85_decode(out, text) != nullptr;
}

} // namespace

CertificatesInfo::CertificatesInfo(const CertificatesInfo& other)
    : _certificate(other._certificate != nullptr ? zcert_dup(other._certificate) : nullptr),
      _hasServerKey(other._hasServerKey)
{
    std::memcpy(_serverKey, other._serverKey, sizeof _serverKey);
}

CertificatesInfo& CertificatesInfo::operator=(const CertificatesInfo& other)
{
    // Without this test a self-assignment would destroy the certificate it is about to duplicate.
    if (this != &other) {
        zcert_destroy(&_certificate);
        _certificate = other._certificate != nullptr ? zcert_dup(other._certificate) : nullptr;
        _hasServerKey = other._hasServerKey;
        std::memcpy(_serverKey, other._serverKey, sizeof _serverKey);
    }
    return *this;
}

CertificatesInfo::~CertificatesInfo()
{
    zcert_destroy(&_certificate);
}

int CertificatesInfo::setServerKey(const char* key)
{
    if (key == nullptr) {
        // The old text stays in the buffer, but getServerKey() gives null while the flag is off.
        _hasServerKey = false;
        return 0;
    }
    if (std::strlen(key) != KeyLength) {
        return -1;
    }
    // Only the length has been checked; the text is stored as given, without decoding it.
    std::memcpy(_serverKey, key, KeyLength);
    _serverKey[KeyLength] = '\0';
    _hasServerKey = true;
    return 0;
}

int CertificatesInfo::setCertificate(const char* publicKey, const char* secretKey)
{
    byte publicBytes[32];
    byte secretBytes[32];
    if (!decodeKey(publicKey, publicBytes) || !decodeKey(secretKey, secretBytes)) {
        return -1;
    }
    zcert_t* certificate = zcert_new_from(publicBytes, secretBytes);
    if (certificate == nullptr) {
        return -1;
    }
    // Destroying a null certificate does nothing, so the first call needs no special case.
    zcert_destroy(&_certificate);
    _certificate = certificate;
    return 0;
}

int CertificatesInfo::loadCertificate(const char* path)
{
    zcert_t* certificate = path != nullptr ? zcert_load(path) : nullptr;
    if (certificate == nullptr) {
        return -1;
    }
    zcert_destroy(&_certificate);
    _certificate = certificate;
    return 0;
}

} // namespace Tivor::ServiceAPI
