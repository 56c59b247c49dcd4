#pragma once

struct _zcert_t;

namespace Tivor::ServiceAPI {

// The CURVE material of a client: its own certificate and the server's public key. Without
// both the client runs in plain mode and never connects, since the broker takes only CURVE.
class CertificatesInfo {
public:
    static constexpr int KeyLength = 40;

    CertificatesInfo() = default;
    CertificatesInfo(const CertificatesInfo& other);
    CertificatesInfo& operator=(const CertificatesInfo& other);
    ~CertificatesInfo();

    // Null switches the server key off (0); a text that is not 40 characters is refused (-1).
    int setServerKey(const char* key);
    // Both keys as 40-character Z85 texts; -1, changing nothing, when either does not decode.
    int setCertificate(const char* publicKey, const char* secretKey);
    // A certificate file in CZMQ's own format; 0 or -1.
    int loadCertificate(const char* path);

    _zcert_t* getCertificate() const { return _certificate; }
    // The 40-character text, or null when none is set.
    const char* getServerKey() const { return _hasServerKey ? _serverKey : nullptr; }

private:
    _zcert_t* _certificate = nullptr;
    bool _hasServerKey = false;
    char _serverKey[KeyLength + 1] = {};
};

} // namespace Tivor::ServiceAPI
