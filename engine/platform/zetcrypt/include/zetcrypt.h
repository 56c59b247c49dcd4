/*
 * libZetcrypt: the engine's crypto module. Base64 for the cloud request headers, the
 * Blowfish decryption of the cloud's enciphered answers, with the module's own key read
 * from the installation's secrets file (the engine passes no key), and the check of the
 * publisher's signature on engine update files.
 */
#ifndef ZETCRYPT_H
#define ZETCRYPT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZETCRYPT_EXPORT __attribute__((visibility("default")))

/* Standard Base64 (RFC 4648 alphabet, "=" padding, one line). With a null output the size
 * needed, NUL included, is stored in *outputLength and 0 is answered; a smaller given size
 * answers 1 with the needed size stored; else the text and its NUL are written and 0 is
 * answered. A missing input or size pointer answers 1. */
ZETCRYPT_EXPORT int32_t EncodeBase64(const void* input, uint32_t inputLength, char* output,
                                     uint32_t* outputLength);

/* Deciphers the whole 8-byte blocks of the first `length` bytes in place (Blowfish, ECB);
 * 1 to 7 trailing bytes stay as they are. 0, or -1 when size < length, the buffer is
 * missing, or the key ("engine.crypt.blowfish.key" of <data>/etc/hx_secrets.json) is
 * missing or unusable. */
ZETCRYPT_EXPORT int32_t BlowfishDecrypt(void* buffer, uint32_t length, uint32_t size);

/* Checks an engine update file: payload, DER ECDSA P-256 signature over the payload's
 * SHA-256, the signature's length as a little-endian u32, then "HXUPSIG1". 0 when the trailer
 * is well formed and the signature verifies with the PEM public key of the secrets entry
 * "engine.update.sign.public.key" (*payloadSize then holds the payload's length); non-zero
 * otherwise, also when the entry is missing, empty or not a P-256 key. */
ZETCRYPT_EXPORT int32_t VerifyUpdateSignature(const void* file, uint32_t size, uint32_t* payloadSize);

#ifdef __cplusplus
}
#endif

#endif
