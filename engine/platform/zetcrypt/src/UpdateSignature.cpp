// The publisher's signature of an engine update file: the payload, a DER-encoded
// ECDSA P-256 signature over its SHA-256, the signature's length (u32, little-endian)
// and the mark "HXUPSIG1". The public key is read at every check, so an installation
// that provisions or replaces it needs no restart; without one nothing verifies.
#include "zetcrypt.h"

#include "EngineSecrets.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char* kKeyName = "engine.update.sign.public.key";
constexpr char kMark[] = "HXUPSIG1";
constexpr uint32_t kMarkSize = 8;
constexpr uint32_t kTrailerFixed = kMarkSize + 4;
// A DER ECDSA P-256 signature is at most 72 bytes; anything much longer is not one.
constexpr uint32_t kMaxSignature = 256;

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The P-256 key of the secrets entry; any other kind of key is no key.
std::unique_ptr<EVP_PKEY, KeyFree> publicKey()
{
    std::string pem;
    if (zetcrypt::readSecret(zetcrypt::secretsPath(), kKeyName, pem) != zetcrypt::SecretStatus::Found || pem.empty())
        return nullptr;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr)
        return nullptr;
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (key == nullptr || !EVP_PKEY_is_a(key.get(), "EC"))
        return nullptr;
    char group[64] = {};
    size_t length = 0;
    if (EVP_PKEY_get_utf8_string_param(key.get(), "group", group, sizeof group, &length) != 1
        || std::strcmp(group, "prime256v1") != 0)
        return nullptr;
    return key;
}

} // namespace

extern "C" ZETCRYPT_EXPORT int32_t VerifyUpdateSignature(const void* file, uint32_t size, uint32_t* payloadSize)
{
    if (file == nullptr || payloadSize == nullptr || size < kTrailerFixed)
        return 1;
    const auto* bytes = static_cast<const unsigned char*>(file);
    if (std::memcmp(bytes + size - kMarkSize, kMark, kMarkSize) != 0)
        return 1;
    const unsigned char* lengthAt = bytes + size - kTrailerFixed;
    const uint32_t signatureSize = static_cast<uint32_t>(lengthAt[0]) | static_cast<uint32_t>(lengthAt[1]) << 8
        | static_cast<uint32_t>(lengthAt[2]) << 16 | static_cast<uint32_t>(lengthAt[3]) << 24;
    if (signatureSize == 0 || signatureSize > kMaxSignature || signatureSize > size - kTrailerFixed)
        return 1;
    const uint32_t payload = size - kTrailerFixed - signatureSize;
    const auto key = publicKey();
    if (key == nullptr)
        return 1;
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (context == nullptr || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return 1;
    if (EVP_DigestVerify(context.get(), bytes + payload, signatureSize, bytes, payload) != 1)
        return 1;
    *payloadSize = payload;
    return 0;
}
