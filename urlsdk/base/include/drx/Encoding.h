#pragma once

// MD5 (raw and Base64), Base64 and gzip compression of memory blocks.

#include <cstdint>
#include <string>

namespace drx {

class DRXBigBuffer;

class CBase64 {
public:
    explicit CBase64(const char* alphabet);
    // Exactly 4 * ceil(length / 3) characters and no terminating NUL.
    void EncodeBase64(const char* data, unsigned length, char* out) const;

private:
    char m_alphabet[65];
};

extern const CBase64 g_b64;

class DRXMD5 {
public:
    DRXMD5();
    virtual ~DRXMD5();
    DRXMD5(const DRXMD5&) = delete;
    DRXMD5& operator=(const DRXMD5&) = delete;

    void Update(const void* data, unsigned length);
    void Final(unsigned char digest[16]);
    // 24 characters, the last two "=".
    std::string FinalBase64();

private:
    void* m_context;
};

void MD5Hash(const void* data, unsigned length, unsigned char* digest);
void MD5Hash64(const void* data, unsigned length, std::string& out);

// zlib statuses: 0 ok, -3 data error, -4 out of memory, -5 buffer error.
int compress_buff(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen);
int uncompress_buff(DRXBigBuffer& out, const unsigned char* source, unsigned long sourceLen);

class DRXZipUtils {
public:
    static int uncompress_buffer(DRXBigBuffer& out, const char* source, unsigned sourceLen);
};

} // namespace drx
