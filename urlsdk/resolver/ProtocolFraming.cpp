/*
 * Writes the request header and op list, and reads the answer's header and per-op results. A
 * caller writes the header, appends its ops and ends with the null op; on the way back it sets the
 * expected request id, reads the header, then one result for each op in order. The stream keeps no
 * field names, so both sides depend on this exact order.
 */
#include "ProtocolFraming.h"

#include "BackoffTimer.h"
#include "ResolverString.h"

namespace RAVOSDK {

void CProtocolRequest::Write(CProtocolStream& stream)
{
    WriteUInt16(stream, kVersion);
    WriteUInt32(stream, kMagic);
    WriteUInt8(stream, m_nKind);
    WriteUInt32(stream, static_cast<uint32_t>(m_nRequestId));
    WriteText16(stream, m_sTicket);
    WriteText16(stream, m_sEngine);
}

void CProtocolRequest::AppendOP(CProtocolStream& stream, CProtocolRequestOP& op)
{
    WriteUInt8(stream, op.GetOpCode());
    op.Write(stream);
}

void CProtocolRequest::AppendNullOP(CProtocolStream& stream)
{
    WriteUInt8(stream, eOpNull);
}

void CProtocolResponse::Read(CProtocolStream& stream)
{
    if (ReadUInt32(stream) != kMagic)
        RAVO_REQIO_THROW(-1, "Invalid Response format", 0);
    m_nKind = ReadUInt8(stream);
    // Checked before the status is read, so an answer to another request leaves m_nStatus and the
    // text untouched.
    if (static_cast<int32_t>(ReadUInt32(stream)) != m_nRequestId)
        RAVO_REQIO_THROW(-1, "Invalid Response format. bad request id", 0);
    m_nStatus = static_cast<int32_t>(ReadUInt32(stream));
    m_sStatusText = ReadText16(stream);
}

void CProtocolResponseOP::Read(CProtocolStream& stream)
{
    m_nStatus = static_cast<int32_t>(ReadUInt32(stream));
    m_sStatusText = ReadText16(stream);
    if (m_nStatus != 0)
        return; // a failed op carries no body
    m_nBackoff = ReadUInt32(stream);
    ReadResponse(stream);
    // Reported only once the whole result was read: a cut-off answer is
    // discarded with everything in it.
    if (m_nBackoff != 0)
        g_BackoffTimer.Report(m_nBackoff);
}

} // namespace RAVOSDK
