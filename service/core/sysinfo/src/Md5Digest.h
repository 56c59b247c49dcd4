#pragma once

#include <cstddef>
#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace Tivor::Util {

// An MD5 digest made by OpenSSL's EVP interface, which picks the fastest implementation the
// processor allows; the service's digests are made here rather than by a hand-written MD5.
class Md5Digest {
public:
    Md5Digest();
    ~Md5Digest();
    Md5Digest(const Md5Digest&) = delete;
    Md5Digest& operator=(const Md5Digest&) = delete;

    void update(const void* data, size_t size);
    // The digest of everything given so far as 32 lowercase hex digits; ends the digest.
    std::string hex();

private:
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> _context;
};

} // namespace Tivor::Util
