/*
 * Writes a classification answer to a stream as a header, the answer's own fields, then its child
 * and rule records. All lengths are checked before anything is written, and the write helpers rely
 * on that.
 */
#include "ClassifyUrlAnswer.h"

#include "ResolverString.h"

#include <limits>

namespace RAVOSDK {

namespace {

// The count byte goes first. CheckIds() must have passed, since 256 ids would be cast to a count
// of 0 with 256 values behind it.
void WriteIds(VXStream& stream, const std::vector<uint16_t>& ids)
{
    WriteUInt8(stream, static_cast<uint8_t>(ids.size()));
    for (uint16_t id : ids)
        WriteUInt16(stream, id);
}

// 255 ids is the most the one-byte count can hold; 256 throws.
void CheckIds(const std::vector<uint16_t>& ids)
{
    if (ids.size() > std::numeric_limits<uint8_t>::max())
        RAVO_REQIO_THROW(kReqioShortIo, kReqioShortIoText, 0);
}

// The limit is 65535 bytes, the largest length a 16-bit field can state.
void CheckText(const std::string& text)
{
    if (text.size() > std::numeric_limits<uint16_t>::max())
        RAVO_REQIO_THROW(kReqioShortIo, kReqioShortIoText, 0);
}

} // namespace

void CClassifyUrlAnswer::WriteToStream(VXStream& stream) const
{
    // Refused before the first byte, so a stream is never left half-written
    // by a value its field cannot hold.
    CheckIds(ids);
    CheckText(key);
    for (const Child& child : childs) {
        CheckIds(child.ids);
        CheckText(child.prefix);
        CheckText(child.path);
    }
    for (const Rule& rule : rules) {
        CheckIds(rule.ids);
        CheckText(rule.pattern);
        CheckText(rule.replacement);
    }

    WriteUInt8(stream, full ? 1 : 0);
    WriteUInt16(stream, 0); // not used by the records
    // Both record counts stand in the header, ahead of the answer's own fields, so a reader knows
    // them before the first record. The order of all writes from here on is the format.
    WriteUInt32(stream, static_cast<uint32_t>(childs.size()));
    WriteUInt32(stream, static_cast<uint32_t>(rules.size()));

    WriteIds(stream, ids);
    WriteText16(stream, key);
    WriteUInt32(stream, ttl);
    WriteUInt32(stream, static_cast<uint32_t>(revision));

    for (const Child& child : childs) {
        WriteUInt8(stream, child.opCode);
        WriteIds(stream, child.ids);
        WriteText16(stream, child.prefix);
        WriteUInt16(stream, child.port);
        WriteText16(stream, child.path);
        WriteUInt32(stream, 0); // reserved
    }
    for (const Rule& rule : rules) {
        WriteUInt8(stream, rule.opCode);
        WriteUInt8(stream, rule.type);
        WriteIds(stream, rule.ids);
        WriteText16(stream, rule.pattern);
        WriteText16(stream, rule.replacement);
        WriteUInt32(stream, 0); // reserved
    }
}

} // namespace RAVOSDK
