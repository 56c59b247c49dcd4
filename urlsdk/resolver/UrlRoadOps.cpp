/*
 * Writes the bodies of request ops to a protocol stream and reads the bodies of result ops from
 * one. Fields go out and come in strictly by position, so the order of the calls in each method is
 * the wire format. Strings carry a 16-bit length, except for the URL, which carries a 32-bit one.
 */
#include "UrlRoadOps.h"

#include "ResolverString.h"
#include "drx/Encoding.h"
#include "drx/MimeHeaderParser.h"

namespace RAVOSDK {

void CProtocolRequestOPAuth::Write(CProtocolStream& stream)
{
    WriteText16(stream, m_sCredential);
    WriteText16(stream, m_sLocalAddress);
}

void CProtocolRequestOPClassifyUrl::Write(CProtocolStream& stream)
{
    std::string digest;
    drx::MD5Hash64(m_sKey.data(), static_cast<unsigned>(m_sKey.size()), digest);
    WriteText16(stream, digest);
    WriteText16(stream, m_sKey);
    // The URL field is still written, as an empty string, so that the version and flag keep their
    // places. The op's own copy is lost.
    if (!m_bSendUrl)
        m_sUrl.clear();
    CResolverString<unsigned int, char>(m_sUrl).WriteToStream(stream);
    // Only the low 32 bits travel: 0x100000005 is sent as 5.
    WriteUInt32(stream, static_cast<uint32_t>(m_lVersion));
    WriteUInt8(stream, m_bDomainOnly ? 1 : 0);
}

void CProtocolRequestOPGetCacheDelta::Write(CProtocolStream& stream)
{
    WriteText16(stream, m_sSyncPoint);
}

void CProtocolRequestOPReportStatistics::Write(CProtocolStream& stream)
{
    WriteText16(stream, m_sIdentity);
    WriteUInt32(stream, m_nIntervalMin);
    WriteUInt32(stream, static_cast<uint32_t>(m_counters.size()));
    for (const auto& [name, value] : m_counters) {
        WriteText16(stream, name);
        WriteUInt32(stream, value);
    }
}

void CProtocolResponseOPAuth::ReadResponse(CProtocolStream& stream)
{
    m_sTicket = ReadText16(stream);
    m_nLifetime = ReadUInt32(stream);
    std::string header = ReadText16(stream);
    drx::CMimeHeaderParser parser;
    parser.Assign(header.data(), static_cast<uint32_t>(header.size()), true);
    // Clears a parent left from an earlier read when the header has none.
    if (!parser.get("parent", m_sParent))
        m_sParent.clear();
}

void CProtocolResponseOPGetSettings::ReadResponse(CProtocolStream& stream)
{
    m_settings->Read(stream);
}

void CProtocolResponseOPGetSettingsEx::ReadResponse(CProtocolStream& stream)
{
    // The settings text follows the record on the wire, so the base must read first.
    CProtocolResponseOPGetSettings::ReadResponse(stream);
    m_settings->m_extSettings.Read(stream);
}

void CProtocolResponseOPClassifyUrl::ReadResponse(CProtocolStream& stream)
{
    m_pParent = ReadClassifyUrlRecord(stream);
    // Any record that is not of the updates type counts as full.
    m_bFull = dynamic_cast<CUrlParentUpdates*>(m_pParent.get()) == nullptr;
}

void CProtocolResponseOPGetCacheSyncPoint::ReadResponse(CProtocolStream& stream)
{
    m_sSyncPoint = ReadText16(stream);
}

void CProtocolResponseOPGetRozIzuCacheDelta::ReadResponse(CProtocolStream& stream)
{
    // Read before the entries, so it is already set if the list breaks off.
    m_sSyncPoint = ReadText16(stream);
    uint32_t count = ReadUInt32(stream);
    // Entries are taken as they arrive, so a count the answer does not back
    // ends at the first short read without reserving anything for it.
    for (uint32_t i = 0; i < count; ++i) {
        CRozIzuCache::CCacheEntry entry;
        entry.key = ReadText16(stream);
        entry.reclassify = ReadUInt8(stream) != 0;
        m_entries.push_back(std::move(entry));
    }
}

} // namespace RAVOSDK
