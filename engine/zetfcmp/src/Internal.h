// Private layouts and helpers shared by the library's modules.
#pragma once

#include <cstdint>
#include <cstring>

#include "zetalloc.h"
#include "zetfcmp.h"

#define ZF_ASSERT(expr, unit) \
    do { \
        if (!(expr)) zetAssertFailed(#expr, __func__, unit); \
    } while (0)

// Stream class record: the object slots, then the stream operations. The last slot is
// SkipSome for input streams and Flush for output streams.
struct StreamClass {
    OOcClass object;
    void (*reset)(BaseStream* s);
    int32_t (*getBuff)(BaseStream* s);
    int32_t (*last)(BaseStream* s, int32_t n);
};

// The decoder family appends its parameters.
struct InflateClass {
    StreamClass stream;
    const uint8_t* storeFlags;
    const uint8_t* btypeMap;
    uint32_t windowSize;
    const uint16_t* lengthBase;
    const uint8_t* lengthExtra;
    const uint8_t* distanceExtra;
};

inline StreamClass* streamClassOf(BaseStream* s) { return reinterpret_cast<StreamClass*>(s->klass); }

struct InStreamFilter {
    BaseStream base;
    BaseStream* source;
};



// Little-endian field access for archive records.
inline uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t rd32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
inline uint64_t rd64(const uint8_t* p) { return rd32(p) | (static_cast<uint64_t>(rd32(p + 4)) << 32); }
inline void wr16(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); }
inline void wr32(uint8_t* p, uint32_t v) { wr16(p, v); wr16(p + 2, v >> 16); }
inline void wr64(uint8_t* p, uint64_t v) { wr32(p, static_cast<uint32_t>(v)); wr32(p + 4, static_cast<uint32_t>(v >> 32)); }

constexpr uint32_t kSigLocal = 0x04034B50;
constexpr uint32_t kSigCentral = 0x02014B50;
constexpr uint32_t kSigEnd = 0x06054B50;
constexpr uint32_t kSigZip64End = 0x06064B50;
constexpr uint32_t kSigZip64Locator = 0x07064B50;
constexpr uint32_t kSigDescriptor = 0x08074B50;

extern "C" {
// Set-up of a class derived from the filter class: fills what it left empty.
void zfSetupFilterClass(OOcClass* k);
void InStreamFilter_Reset(BaseStream* s);
}
