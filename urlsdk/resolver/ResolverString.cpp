/*
 * Encodes and decodes the protocol's basic items on any VXStream: big-endian integers,
 * length-prefixed strings, strings with a type byte, and raw blocks. Writers send the length
 * through WriteLength and then the data; readers take the length first and let ReadData collect
 * that many bytes. Plain strings travel with their bytes rotated by one bit. A failing or short
 * stream call ends in reqio_exception 1026, and bytes handled before that stay written or
 * consumed.
 */
#include "ResolverString.h"

#include <algorithm>
#include <limits>

// Consulted by Rotated, so it governs writing; Unrotate does not look at it. The default
// visibility keeps the symbol exported even when the library is built with hidden symbols.
__attribute__((visibility("default"))) bool RAVOSDK::CResolverStringCodec::m_bEncode = true;

namespace RAVOSDK {

namespace {

// The top bit comes back in at the bottom: 0x81 becomes 0x03. RotateRight is the exact inverse, so
// no bit is lost.
unsigned char RotateLeft(unsigned char b)
{
    return static_cast<unsigned char>((b << 1) | (b >> 7));
}

unsigned char RotateRight(unsigned char b)
{
    return static_cast<unsigned char>((b >> 1) | (b << 7));
}

// Any result other than 0 is a failure here and is kept in the exception; a short count is
// reported with result 0.
void CheckedWrite(VXStream& stream, const void* bytes, unsigned long length)
{
    unsigned long count = 0;
    long result = stream.Write(bytes, length, &count);
    if (result != 0)
        RAVO_REQIO_THROW(kReqioShortIo, kReqioShortIoText, result);
    if (count < length)
        RAVO_REQIO_THROW(kReqioShortIo, kReqioShortIoText, 0);
}

void CheckedRead(VXStream& stream, void* bytes, unsigned long length)
{
    unsigned long count = 0;
    long result = stream.Read(bytes, length, &count);
    if (result != 0)
        RAVO_REQIO_THROW(kReqioShortIo, kReqioShortIoText, result);
    if (count < length)
        RAVO_REQIO_THROW(kReqioShortIo, kReqioShortIoText, 0);
}

// Fixed-width items report a short count with result -1.
void ItemWrite(VXStream& stream, const unsigned char* bytes, unsigned long length)
{
    unsigned long count = 0;
    long result = stream.Write(bytes, length, &count);
    // Unlike CheckedWrite, this accepts a positive result as long as the count is complete.
    if (result < 0 || count < length)
        RAVO_REQIO_THROW(kReqioShortIo, kReqioShortIoText, result < 0 ? result : -1);
}

void ItemRead(VXStream& stream, unsigned char* bytes, unsigned long length)
{
    unsigned long count = 0;
    long result = stream.Read(bytes, length, &count);
    if (result < 0 || count < length)
        RAVO_REQIO_THROW(kReqioShortIo, kReqioShortIoText, result < 0 ? result : -1);
}

// Reads a length taken from the wire in steps, so a length the stream cannot
// back never allocates more than the bytes actually there.
std::string ReadData(VXStream& stream, uint32_t length)
{
    constexpr uint32_t kStep = 65536;
    std::string text;
    while (text.size() < length) {
        // A length of 100,000 is read as 65,536 and then 34,464 bytes. If the stream is already
        // empty, a length of four billion costs a single step before the exception.
        uint32_t step = std::min<uint32_t>(kStep, length - static_cast<uint32_t>(text.size()));
        size_t at = text.size();
        text.resize(at + step);
        unsigned long count = 0;
        long result = stream.Read(text.data() + at, step, &count);
        if (result != 0)
            RAVO_REQIO_THROW(kReqioShortIo, kReqioShortIoText, result);
        if (count < step)
            RAVO_REQIO_THROW(kReqioShortIo, kReqioShortIoText, 0);
    }
    return text;
}

// Works on a copy, because the caller's text must stay readable after it was sent.
std::string Rotated(const std::string& text)
{
    std::string out = text;
    if (CResolverStringCodec::m_bEncode) {
        for (char& c : out)
            c = static_cast<char>(RotateLeft(static_cast<unsigned char>(c)));
    }
    return out;
}

void Unrotate(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(RotateRight(static_cast<unsigned char>(c)));
}

// With a 16-bit field, 70,000 characters are refused; the cast alone would have announced 4,464.
template <class L>
void WriteLength(VXStream& stream, const std::string& text)
{
    // A length the field cannot hold would cut the text and desynchronise
    // the peer's reader; refuse it before anything is written.
    if (text.size() > std::numeric_limits<L>::max())
        RAVO_REQIO_THROW(kReqioShortIo, kReqioShortIoText, 0);
    if constexpr (sizeof(L) == 2)
        WriteUInt16(stream, static_cast<uint16_t>(text.size()));
    else
        WriteUInt32(stream, static_cast<uint32_t>(text.size()));
}

template <class L>
L ReadLength(VXStream& stream)
{
    if constexpr (sizeof(L) == 2)
        return ReadUInt16(stream);
    else
        return ReadUInt32(stream);
}

} // namespace

void WriteUInt8(VXStream& stream, uint8_t value)
{
    ItemWrite(stream, &value, 1);
}

void WriteUInt16(VXStream& stream, uint16_t value)
{
    // Most significant byte first, whatever the machine's own order: 0x0118 goes out as 01 18.
    unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    ItemWrite(stream, bytes, 2);
}

void WriteUInt32(VXStream& stream, uint32_t value)
{
    unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                              static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    ItemWrite(stream, bytes, 4);
}

uint8_t ReadUInt8(VXStream& stream)
{
    unsigned char byte = 0;
    ItemRead(stream, &byte, 1);
    return byte;
}

uint16_t ReadUInt16(VXStream& stream)
{
    unsigned char bytes[2] = {};
    ItemRead(stream, bytes, 2);
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

uint32_t ReadUInt32(VXStream& stream)
{
    unsigned char bytes[4] = {};
    ItemRead(stream, bytes, 4);
    // The bytes are widened to uint32_t before shifting, since a byte of 0x80 or more shifted by
    // 24 would not fit a signed int.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

void WriteBytes(VXStream& stream, const void* bytes, unsigned long length)
{
    CheckedWrite(stream, bytes, length);
}

void ReadBytes(VXStream& stream, void* bytes, unsigned long length)
{
    CheckedRead(stream, bytes, length);
}

// Rotation keeps the size, so the length of the plain text is also the number of bytes on the
// wire. An empty text is just its length field.
template <class L, class C>
void CResolverString<L, C>::WriteToStream(VXStream& stream) const
{
    WriteLength<L>(stream, m_sText);
    if (!m_sText.empty()) {
        std::string wire = Rotated(m_sText);
        CheckedWrite(stream, wire.data(), wire.size());
    }
}

template <class L, class C>
void CResolverString<L, C>::ReadFromStream(VXStream& stream)
{
    // Cleared first and assigned last, so a read that throws leaves an empty string and never half
    // a text.
    Clear();
    L length = ReadLength<L>(stream);
    if (length == 0)
        return;
    std::string text = ReadData(stream, length);
    Unrotate(text);
    m_sText = std::move(text);
}

// The member bodies live in this source file, so other files can link against these two length
// types and no others.
template class CResolverString<unsigned short, char>;
template class CResolverString<unsigned int, char>;

void WriteText16(VXStream& stream, const std::string& text)
{
    CResolverString<unsigned short, char>(text).WriteToStream(stream);
}

std::string ReadText16(VXStream& stream)
{
    CResolverString<unsigned short, char> text;
    text.ReadFromStream(stream);
    // A member of a local object is not moved by a plain return, so the explicit move saves a
    // copy.
    return std::move(text.m_sText);
}

// The type byte decides the form: type 0 sends the text rotated, while another type adds the
// 16-bit extra value and sends the text as it is.
void CResolverEncodedString::WriteToStream(VXStream& stream) const
{
    WriteLength<unsigned short>(stream, m_sText);
    WriteUInt8(stream, m_nType);
    if (m_nType != 0) {
        WriteUInt16(stream, m_nExtra);
        if (!m_sText.empty())
            CheckedWrite(stream, m_sText.data(), m_sText.size());
    } else if (!m_sText.empty()) {
        std::string wire = Rotated(m_sText);
        CheckedWrite(stream, wire.data(), wire.size());
    }
}

void CResolverEncodedString::ReadFromStream(VXStream& stream)
{
    Clear();
    uint16_t length = ReadUInt16(stream);
    m_nType = ReadUInt8(stream);
    if (length == 0)
        return;
    if (m_nType != 0)
        m_nExtra = ReadUInt16(stream);
    std::string text = ReadData(stream, length);
    // Mirrors the writer: text of another type was sent unrotated and must be left alone.
    if (m_nType == 0)
        Unrotate(text);
    m_sText = std::move(text);
}

void CResolverEncodedString::Clear()
{
    m_sText.clear();
    m_nType = 0;
    m_nExtra = 0;
}

// A block has a 32-bit length and its bytes are not rotated, so binary data passes through
// unchanged.
void WriteBlock(VXStream& stream, const std::string& bytes)
{
    WriteLength<unsigned int>(stream, bytes);
    if (!bytes.empty())
        CheckedWrite(stream, bytes.data(), bytes.size());
}

std::string ReadBlock(VXStream& stream)
{
    return ReadData(stream, ReadUInt32(stream));
}

} // namespace RAVOSDK
