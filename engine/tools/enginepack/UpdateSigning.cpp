/*
 * Signs a payload in memory and returns it with its trailer appended. The key is parsed and its
 * curve checked before a digest context is made, and a failure at any step returns an error with
 * no bytes. The OpenSSL objects sit in owners that free them on each return path.
 */
#include "UpdateSigning.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstring>
#include <memory>

namespace enginepack {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Only a P-256 key: the engine verifies nothing else.
std::unique_ptr<EVP_PKEY, KeyFree> privateKey(const std::string& pem)
{
    // The BIO reads the text in place, so the string must outlive it.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr)
        return nullptr;
    // With no callback given, OpenSSL asks for the passphrase of an encrypted key on the terminal.
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    char group[64] = {};
    size_t length = 0;
    if (key == nullptr || !EVP_PKEY_is_a(key.get(), "EC")
        || EVP_PKEY_get_utf8_string_param(key.get(), "group", group, sizeof group, &length) != 1
        || std::strcmp(group, "prime256v1") != 0)
        return nullptr;
    return key;
}

} // namespace

SignedFile signUpdateFile(const std::vector<uint8_t>& payload, const std::string& privateKeyPem)
{
    SignedFile out;
    const auto key = privateKey(privateKeyPem);
    if (key == nullptr) {
        out.error = "the key is not a P-256 private key in PEM form";
        return out;
    }
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    size_t length = 0;
    // Without an output buffer EVP_DigestSign gives the largest length the signature can have.
    if (context == nullptr || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), nullptr, &length, payload.data(), payload.size()) != 1) {
        out.error = "cannot sign";
        return out;
    }
    std::vector<uint8_t> signature(length);
    if (EVP_DigestSign(context.get(), signature.data(), &length, payload.data(), payload.size()) != 1) {
        out.error = "cannot sign";
        return out;
    }
    // A DER signature varies in length and may be shorter than that, so the surplus is cut before
    // the length is written.
    signature.resize(length);
    out.bytes = payload;
    out.bytes.insert(out.bytes.end(), signature.begin(), signature.end());
    for (int shift = 0; shift < 32; shift += 8)
        out.bytes.push_back(static_cast<uint8_t>(length >> shift));
    const char mark[] = "HXUPSIG1";
    // Eight bytes leave out the literal's terminating zero.
    out.bytes.insert(out.bytes.end(), mark, mark + 8);
    return out;
}

} // namespace enginepack
