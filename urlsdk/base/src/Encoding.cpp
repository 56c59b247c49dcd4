/*
 * Turns bytes into Base64 text, MD5 digests and gzip data, and unpacks gzip data into a
 * DRXBigBuffer. The digest helpers run a DRXMD5 object through Update and Final, and the text
 * forms pass the 16 bytes on to the shared encoder g_b64. The two zlib functions report failure
 * through zlib status codes, but an exception from the output buffer passes through to the caller.
 */
#include "drx/Encoding.h"

#include "drx/BigBuffer.h"
#include "drx/Exceptions.h"
#include "drx/Trace.h"

#include <algorithm>
#include <cstring>
#include <openssl/evp.h>
#include <zlib.h>

namespace drx {

const CBase64 g_b64("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");

CBase64::CBase64(const char* alphabet)
{
    // Copies the 64 digits and the pad character at index 64, without a terminator. The argument
    // must therefore hold at least 65 bytes.
    std::memcpy(m_alphabet, alphabet, 65);
}

// Writes four characters for each started group of three bytes and no terminating zero; the caller
// provides the room. "Ma" gives the block 0x4D6100, whose six-bit parts 19, 22 and 4 become "TWE",
// and the absent third byte becomes the pad.
void CBase64::EncodeBase64(const char* data, unsigned length, char* out) const
{
    // Read as unsigned, so bytes above 0x7F are not sign-extended into the other bits of the
    // block.
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    const char pad = m_alphabet[64];
    for (unsigned i = 0; i < length; i += 3) {
        unsigned rest = length - i;
        uint32_t block = static_cast<uint32_t>(in[i]) << 16;
        if (rest > 1)
            block |= static_cast<uint32_t>(in[i + 1]) << 8;
        if (rest > 2)
            block |= in[i + 2];
        *out++ = m_alphabet[(block >> 18) & 0x3F];
        *out++ = m_alphabet[(block >> 12) & 0x3F];
        *out++ = rest > 1 ? m_alphabet[(block >> 6) & 0x3F] : pad;
        *out++ = rest > 2 ? m_alphabet[block & 0x3F] : pad;
    }
}

DRXMD5::DRXMD5() : m_context(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_context), EVP_md5(), nullptr);
}

DRXMD5::~DRXMD5()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_context));
}

void DRXMD5::Update(const void* data, unsigned length)
{
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_context), data, length);
}

void DRXMD5::Final(unsigned char digest[16])
{
    unsigned int size = 16;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_context), digest, &size);
}

std::string DRXMD5::FinalBase64()
{
    unsigned char digest[16];
    Final(digest);
    // 16 bytes make six groups, so 24 characters. The last group holds a single byte, hence the
    // text ends in two pads.
    std::string text(24, '\0');
    g_b64.EncodeBase64(reinterpret_cast<const char*>(digest), 16, text.data());
    return text;
}

void MD5Hash(const void* data, unsigned length, unsigned char* digest)
{
    DRXMD5 md5;
    md5.Update(data, length);
    md5.Final(digest);
}

void MD5Hash64(const void* data, unsigned length, std::string& out)
{
    out.clear();
    out.resize(24);
    DRXMD5 md5;
    md5.Update(data, length);
    out = md5.FinalBase64();
}

// destLen is the capacity on entry and the packed size on return; it changes only once the stream
// is complete.
int compress_buff(unsigned char* dest, unsigned long* destLen, const unsigned char* source, unsigned long sourceLen)
{
    // zlib counts its input and output in 32-bit fields, and the casts below would cut larger
    // sizes.
    if (*destLen > 0xFFFFFFFFul || sourceLen > 0xFFFFFFFFul)
        return Z_BUF_ERROR;
    z_stream stream{};
    // Window bits 31 mean the largest window, 15, plus 16 for a gzip wrapper.
    int status = deflateInit2(&stream, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK)
        return status;
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = static_cast<uInt>(sourceLen);
    stream.next_out = dest;
    stream.avail_out = static_cast<uInt>(*destLen);
    status = deflate(&stream, Z_FINISH);
    if (status == Z_STREAM_END) {
        *destLen = stream.total_out;
        return deflateEnd(&stream);
    }
    deflateEnd(&stream);
    // Z_OK after Z_FINISH means the output space ran out before the stream ended, so it must not
    // reach the caller as success.
    return status == Z_OK ? Z_BUF_ERROR : status;
}

int uncompress_buff(DRXBigBuffer& out, const unsigned char* source, unsigned long sourceLen)
{
    if (sourceLen == 0) {
        DrxTrace("DRXZipUtils::uncompress_buffer empty buffer %d", Z_DATA_ERROR);
        return Z_DATA_ERROR;
    }
    z_stream stream{};
    int status = inflateInit2(&stream, 31);
    if (status != Z_OK) {
        DrxTrace("DRXZipUtils::uncompress_buffer error inflateInit2 %d", status);
        return status;
    }
    constexpr unsigned kChunk = 4096;
    unsigned char output[kChunk];
    unsigned long offset = 0;
    status = Z_OK;
    // Input is fed in pieces of at most 4096 bytes, and the loop stops at the end of the stream or
    // of the input, whichever comes first.
    while (offset < sourceLen && status != Z_STREAM_END) {
        unsigned long chunk = std::min<unsigned long>(kChunk, sourceLen - offset);
        stream.next_in = const_cast<Bytef*>(source + offset);
        stream.avail_in = static_cast<uInt>(chunk);
        offset += chunk;
        // A completely filled output block may mean that zlib holds more, so inflate runs again
        // before new input is supplied. If nothing was left, it yields Z_BUF_ERROR and no bytes,
        // which is harmless here.
        do {
            stream.next_out = output;
            stream.avail_out = kChunk;
            status = inflate(&stream, Z_NO_FLUSH);
            if (status == Z_NEED_DICT)
                status = Z_DATA_ERROR;
            if (status == Z_DATA_ERROR || status == Z_MEM_ERROR) {
                inflateEnd(&stream);
                DrxTrace("DRXZipUtils::uncompress_buffer error inflate %d", status);
                return status;
            }
            unsigned produced = kChunk - stream.avail_out;
            try {
                if (produced)
                    out.Write(output, produced);
            } catch (const DRXAppExcep&) {
                // Releases zlib's state before the exception leaves, since z_stream has no
                // destructor to do it.
                inflateEnd(&stream);
                DrxTrace("DRXZipUtils::uncompress_buffer error DRXBigBuffer Write %d", Z_MEM_ERROR);
                throw;
            }
        } while (stream.avail_out == 0 && status != Z_STREAM_END);
    }
    inflateEnd(&stream);
    // Input that ends before the stream does is a data error. Whatever was unpacked by then has
    // already been written to out.
    return status == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

int DRXZipUtils::uncompress_buffer(DRXBigBuffer& out, const char* source, unsigned sourceLen)
{
    return uncompress_buff(out, reinterpret_cast<const unsigned char*>(source), sourceLen);
}

} // namespace drx
