#pragma once

// The resolver protocol's items: big-endian integers, length-prefixed
// strings whose bytes travel rotated by one bit, the encoded string that may
// carry its bytes as they are, and length-prefixed byte blocks.

#include "ProtocolStream.h"

#include <cstdint>
#include <string>

namespace RAVOSDK {

// Whether string writers rotate what they send. Exported; never changed here.
class CResolverStringCodec {
public:
    static bool m_bEncode;
};

void WriteUInt8(VXStream& stream, uint8_t value);
void WriteUInt16(VXStream& stream, uint16_t value);
void WriteUInt32(VXStream& stream, uint32_t value);
uint8_t ReadUInt8(VXStream& stream);
uint16_t ReadUInt16(VXStream& stream);
uint32_t ReadUInt32(VXStream& stream);
// Moves exactly length bytes, or throws 1026.
void WriteBytes(VXStream& stream, const void* bytes, unsigned long length);
void ReadBytes(VXStream& stream, void* bytes, unsigned long length);

class IStreamable {
public:
    virtual ~IStreamable() = default;
    virtual void WriteToStream(VXStream& stream) const = 0;
    virtual void ReadFromStream(VXStream& stream) = 0;
    virtual void Clear() = 0;
};

// L is the length field's type: unsigned short or unsigned int.
template <class L, class C = char>
class CResolverString : public IStreamable {
public:
    CResolverString() = default;
    explicit CResolverString(std::string text) : m_sText(std::move(text)) {}

    void WriteToStream(VXStream& stream) const override;
    void ReadFromStream(VXStream& stream) override;
    void Clear() override { m_sText.clear(); }

    std::string m_sText;
};

extern template class CResolverString<unsigned short, char>;
extern template class CResolverString<unsigned int, char>;

class CResolverEncodedString : public CResolverString<unsigned short, char> {
public:
    CResolverEncodedString() = default;
    CResolverEncodedString(std::string text, uint8_t type, uint16_t extra)
        : CResolverString(std::move(text)), m_nType(type), m_nExtra(extra)
    {
    }

    void WriteToStream(VXStream& stream) const override;
    void ReadFromStream(VXStream& stream) override;
    void Clear() override;

    uint8_t m_nType = 0;
    uint16_t m_nExtra = 0;
};

// The protocol's common 16-bit string, as one call each way.
void WriteText16(VXStream& stream, const std::string& text);
std::string ReadText16(VXStream& stream);

// A byte block: uint32 length, then the bytes as they are.
void WriteBlock(VXStream& stream, const std::string& bytes);
std::string ReadBlock(VXStream& stream);

} // namespace RAVOSDK
