// The stream form of CSettings: the settings block of the centre's settings
// answers and of the stored session details.

#include "ResolverString.h"
#include "Settings.h"

#include <algorithm>

namespace RAVOSDK {

namespace {

// Appends to the given list. A 16-bit count comes first, so an empty list takes two bytes.
void ReadStringList(VXStream& stream, std::vector<std::string>& strings)
{
    uint16_t count = ReadUInt16(stream);
    for (uint16_t i = 0; i < count; ++i) {
        CResolverString<unsigned short, char> text;
        text.ReadFromStream(stream);
        strings.push_back(std::move(text.m_sText));
    }
}

// The count has 16 bits, so the list may hold at most 65535 strings; with more, a reader would
// stop too early and take the rest for the next field.
void WriteStringList(VXStream& stream, const std::vector<std::string>& strings)
{
    WriteUInt16(stream, static_cast<uint16_t>(strings.size()));
    for (const std::string& text : strings)
        CResolverString<unsigned short, char>(text).WriteToStream(stream);
}

// Appends without clearing, so reading into a used object adds to what it holds.
void ReadInterpolationList(VXStream& stream, InterpolationList& list)
{
    uint16_t count = ReadUInt16(stream);
    for (uint16_t i = 0; i < count; ++i) {
        InterpolationEntry entry;
        entry.type = ReadUInt8(stream);
        // Checked before the strings are read, so an unknown type ends the read at once.
        if (entry.type < 1 || entry.type > 3)
            RAVO_REQIO_THROW(-1, "Failed to allocate interpolation, nID=0", 0);
        ReadStringList(stream, entry.strings);
        // Stored only when complete: an entry cut off in its strings is not kept, while the
        // entries before it are.
        list.push_back(std::move(entry));
    }
}

void WriteInterpolationList(VXStream& stream, const InterpolationList& list)
{
    WriteUInt16(stream, static_cast<uint16_t>(list.size()));
    for (const InterpolationEntry& entry : list) {
        WriteUInt8(stream, entry.type);
        WriteStringList(stream, entry.strings);
    }
}

// Unlike the lists, this block is replaced: old items are dropped first, and the raw bytes and the
// flag are overwritten.
void ReadSubjectBody(VXStream& stream, SubjectBodyBlock& block)
{
    block.items.clear();
    ReadBytes(stream, block.raw.data(), block.raw.size());
    block.flag = ReadUInt8(stream);
    uint16_t count = ReadUInt16(stream);
    for (uint16_t i = 0; i < count; ++i) {
        SubjectBodyItem item;
        CResolverString<unsigned short, char> text;
        text.ReadFromStream(stream);
        item.text = std::move(text.m_sText);
        for (uint32_t& value : item.values)
            value = ReadUInt32(stream);
        uint16_t positions = ReadUInt16(stream);
        for (uint16_t p = 0; p < positions; ++p)
            item.positions.push_back(ReadUInt32(stream));
        item.last = ReadUInt32(stream);
        block.items.push_back(std::move(item));
    }
}

// Mirrors ReadSubjectBody field by field. The three values have no count in front, the positions
// do, so a change to one function needs the same change in the other.
void WriteSubjectBody(VXStream& stream, const SubjectBodyBlock& block)
{
    WriteBytes(stream, block.raw.data(), block.raw.size());
    WriteUInt8(stream, block.flag);
    WriteUInt16(stream, static_cast<uint16_t>(block.items.size()));
    for (const SubjectBodyItem& item : block.items) {
        CResolverString<unsigned short, char>(item.text).WriteToStream(stream);
        for (uint32_t value : item.values)
            WriteUInt32(stream, value);
        WriteUInt16(stream, static_cast<uint16_t>(item.positions.size()));
        for (uint32_t position : item.positions)
            WriteUInt32(stream, position);
        WriteUInt32(stream, item.last);
    }
}

// Folds A to Z only and ignores the locale, so the keys come out the same on any system.
wchar_t LowerAscii(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Tokens travel as bytes; each byte is one wide character.
std::wstring Widen(const std::string& text)
{
    std::wstring wide;
    // The cast through unsigned char keeps bytes from 0x80 up in the range 0 to 255; a signed char
    // would turn them into other wide characters.
    for (char c : text)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

// Undoes Widen by keeping the low byte. Characters above 0xFF lose their upper bits, so tokens
// should hold byte values only.
std::string Narrow(const std::wstring& wide)
{
    std::string text;
    for (wchar_t c : wide)
        text += static_cast<char>(c);
    return text;
}

} // namespace

// The fields have no tags, so their order is the format and must match Write. When the stream ends
// early, the groups already read stay in the object.
void CSettings::Read(VXStream& stream)
{
    ReadInterpolationList(stream, m_subject);
    ReadInterpolationList(stream, m_senderIP);
    ReadInterpolationList(stream, m_domain);
    ReadInterpolationList(stream, m_from);
    ReadSubjectBody(stream, m_subjectBody);
    ReadInterpolationList(stream, m_approxSubject);
    ReadInterpolationList(stream, m_url);
    m_nUrlBlockValue = ReadUInt16(stream);
    uint16_t count = ReadUInt16(stream);
    std::vector<std::wstring> tokens;
    for (uint16_t i = 0; i < count; ++i) {
        CResolverEncodedString token;
        token.ReadFromStream(stream);
        tokens.push_back(Widen(token.m_sText));
    }
    // Runs once all tokens have been read, so a cut-off token list leaves the token map untouched.
    BuildSystemTokens(tokens);
}

void CSettings::Write(VXStream& stream) const
{
    WriteInterpolationList(stream, m_subject);
    WriteInterpolationList(stream, m_senderIP);
    WriteInterpolationList(stream, m_domain);
    WriteInterpolationList(stream, m_from);
    WriteSubjectBody(stream, m_subjectBody);
    WriteInterpolationList(stream, m_approxSubject);
    WriteInterpolationList(stream, m_url);
    WriteUInt16(stream, m_nUrlBlockValue);
    WriteUInt16(stream, static_cast<uint16_t>(m_systemTokens.size()));
    // Writes the tokens with their own spelling, but in the order of the map's folded keys:
    // "beta", "Alpha" go out as "Alpha", "beta".
    for (const auto& entry : m_systemTokens)
        CResolverEncodedString(Narrow(entry.second), 0, 0).WriteToStream(stream);
}

// Cuts keys to the length of the shortest token, so that one prefix length fits the whole list:
// "AB", "abc" and "Abd" give length 2 and three entries under "ab". New entries are added to those
// already in the map.
void CSettings::BuildSystemTokens(const std::vector<std::wstring>& tokens)
{
    if (tokens.empty()) {
        // Back to the member's initial value; the entries of earlier calls stay.
        m_nSystemTokenKeyLength = 0xFFFFFFFFu;
        return;
    }
    size_t shortest = tokens.front().size();
    for (const std::wstring& token : tokens)
        shortest = std::min(shortest, token.size());
    // At least 1, even when the list holds an empty token, whose key is then the empty string.
    m_nSystemTokenKeyLength = static_cast<uint32_t>(std::max<size_t>(shortest, 1));
    for (const std::wstring& token : tokens) {
        std::wstring key = token.substr(0, m_nSystemTokenKeyLength);
        std::transform(key.begin(), key.end(), key.begin(), LowerAscii);
        m_systemTokens.emplace(key, token);
    }
}

// The two parts follow each other directly; this method writes no length or separator between
// them.
void CSettings::WriteEx(VXStream& stream) const
{
    Write(stream);
    m_extSettings.Write(stream);
}

} // namespace RAVOSDK
