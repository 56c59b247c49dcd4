/*
 * Wraps an OpenSSL digest context: the constructor sets it up for MD5, update adds bytes over any
 * number of calls, and hex finishes it and formats the result.
 */
#include "Md5Digest.h"

#include <Poco/DigestEngine.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace Tivor::Util {

void Md5Digest::Free::operator()(evp_md_ctx_st* context) const
{
    EVP_MD_CTX_free(context);
}

Md5Digest::Md5Digest() : _context(EVP_MD_CTX_new())
{
    // If the setup fails, the throw still frees the context, as the _context member is already
    // constructed.
    if (!_context || EVP_DigestInit_ex(_context.get(), EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 is not available from the crypto library");
}

Md5Digest::~Md5Digest() = default;

void Md5Digest::update(const void* data, size_t size)
{
    EVP_DigestUpdate(_context.get(), data, size);
}

std::string Md5Digest::hex()
{
    // Room for the largest digest OpenSSL makes; size then says how many bytes were written, 16
    // for MD5.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(_context.get(), digest, &size);
    return Poco::DigestEngine::digestToHex(Poco::DigestEngine::Digest(digest, digest + size));
}

} // namespace Tivor::Util
