/*
 * Turns the channel's records into bytes and back, with all words going through putU32 and getU32
 * so that the host's byte order plays no part. The decoders check the length before reading a word
 * and return none when it does not suit. An event is first viewed in place, and decodeEvent then
 * copies that view into a record that owns its texts. The tag is added by a separate step, and the
 * decoders expect it to be gone.
 */
#include "Tivor/Kctl/Records.h"

namespace Tivor::Kctl {

uint32_t vendorCode(std::string_view name)
{
    // FNV-1a, kept clear of the small codes a system reserves for itself.
    uint32_t hash = 0x811C9DC5u;
    for (const char c : name) {
        // The cast keeps the result the same whether char is signed or not, which both ends depend
        // on.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x01000193u;
    }
    // Sets bit 12, so the code is at least 4096.
    return hash | 0x1000u;
}

void putU32(std::string& out, uint32_t value)
{
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

// The caller must have checked that four bytes are there.
uint32_t getU32(const char* bytes)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// The texts carry no lengths, so they must not contain a NUL: the reader would split there. A text
// that equals "(null)" reads back as absent.
std::string encodeEvent(const EventRecord& r)
{
    std::string out;
    // The conditional makes a new string, which the const reference keeps alive until the function
    // returns.
    const auto& second = r.secondPath ? *r.secondPath : std::string(NullText);
    const auto& owner = r.owner ? *r.owner : std::string(NullText);
    // The 4 covers the closing NULs of up to four texts.
    out.reserve(EventHeaderSize + r.path.size() + second.size() + owner.size() + 4 +
                (r.fourth ? r.fourth->size() : 0));
    for (const uint32_t word : {r.id, r.type, r.uid, r.pid, r.ppid, r.pgid, r.timeoutMs, r.flags})
        putU32(out, word);
    for (const auto* text : {&r.path, &second, &owner}) {
        out.append(*text);
        out.push_back('\0');
    }
    if (r.fourth) {
        out.append(*r.fourth);
        out.push_back('\0');
    }
    return out;
}

// The views point into the packet, so its bytes must outlive the result.
std::optional<EventView> viewEvent(std::string_view packet, TextEnds ends)
{
    const bool whole = ends == TextEnds::Nul;
    // Under PacketEnd at least 33 bytes are needed. Under Nul 32 pass here, but then the search
    // for the path's NUL fails.
    if (packet.size() < EventHeaderSize + (whole ? 0 : 1))
        return std::nullopt;
    EventView r;
    uint32_t* words[] = {&r.id, &r.type, &r.uid, &r.pid, &r.ppid, &r.pgid, &r.timeoutMs, &r.flags};
    for (std::size_t i = 0; i < 8; ++i)
        *words[i] = getU32(packet.data() + 4 * i);
    std::string_view rest = packet.substr(EventHeaderSize);
    // Path, second, owner must be there whole in a daemon's record; the fourth only when bytes
    // are left for it.
    std::optional<std::string_view> texts[4];
    for (std::size_t i = 0; i < 4; ++i) {
        // An empty rest means the remaining texts are absent. Under Nul that holds for the fourth
        // alone; an earlier one goes on to the search, finds no NUL and fails the record. Under
        // PacketEnd, "/a", a NUL and "b" give path "/a" and second path "b", with the others
        // absent.
        if (rest.empty() && (!whole || i == 3) && i > 0)
            break;
        const auto end = rest.find('\0');
        if (end == std::string_view::npos) {
            if (whole)
                return std::nullopt;
            texts[i] = rest;
            break;
        }
        texts[i] = rest.substr(0, end);
        rest.remove_prefix(end + 1);
    }
    // Set at this point, because the first pass of the loop either stores a text or returns.
    r.path = *texts[0];
    // Only the exact marker becomes absent; an empty text stays present and empty.
    const auto named = [](const std::optional<std::string_view>& text) {
        return text && *text != NullText ? text : std::nullopt;
    };
    r.secondPath = named(texts[1]);
    r.owner = named(texts[2]);
    r.fourth = named(texts[3]);
    return r;
}

std::optional<EventRecord> decodeEvent(std::string_view packet, TextEnds ends)
{
    const auto view = viewEvent(packet, ends);
    if (!view)
        return std::nullopt;
    const auto copy = [](const std::optional<std::string_view>& text) {
        return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
    };
    return EventRecord{view->id,        view->type,  view->uid,   view->pid,
                       view->ppid,      view->pgid,  view->timeoutMs, view->flags,
                       std::string(view->path), copy(view->secondPath), copy(view->owner), copy(view->fourth)};
}

std::string encodeAnswer(const Answer& a)
{
    std::string out;
    putU32(out, a.id);
    putU32(out, a.action);
    putU32(out, a.value);
    return out;
}

std::optional<Answer> decodeAnswer(std::string_view bytes)
{
    // The size must match exactly, so a packet that still has its tag, 16 bytes, is refused.
    if (bytes.size() != AnswerSize)
        return std::nullopt;
    return Answer{getU32(bytes.data()), getU32(bytes.data() + 4), getU32(bytes.data() + 8)};
}

std::string encodeStillAnalysing(const StillAnalysing& record)
{
    std::string out;
    putU32(out, record.id);
    return out;
}

std::optional<StillAnalysing> decodeStillAnalysing(std::string_view bytes)
{
    if (bytes.size() != StillAnalysingSize)
        return std::nullopt;
    return StillAnalysing{getU32(bytes.data())};
}

// The option must fit in 16 bits or it would alter the profile: profile 2 and option 5 give
// 0x00020005. The length word counts the value alone, without the header.
std::string encodeConfiguration(uint32_t profile, uint32_t option, std::string_view value)
{
    std::string out;
    putU32(out, (profile << 16) | option);
    putU32(out, static_cast<uint32_t>(value.size()));
    out.append(value);
    return out;
}

std::string encodeConfigurationU32(uint32_t profile, uint32_t option, uint32_t value)
{
    std::string v;
    putU32(v, value);
    // Gives 12 bytes: the code, the length 4 and the value.
    return encodeConfiguration(profile, option, v);
}

std::string tagged(Tag tag, std::string_view record)
{
    std::string out;
    putU32(out, static_cast<uint32_t>(tag));
    out.append(record);
    return out;
}

std::string encodeKernelEvent(const KernelEvent& e)
{
    std::string out;
    for (const uint32_t word : {e.size, e.vendor, e.eventClass, e.subclass, e.id, e.code, e.data})
        putU32(out, word);
    return out;
}

std::optional<KernelEvent> decodeKernelEvent(std::string_view bytes)
{
    // Longer input is accepted and the bytes after the first 28 are ignored, unlike in the answer
    // decoders.
    if (bytes.size() < KernelEventSize)
        return std::nullopt;
    const char* p = bytes.data();
    return KernelEvent{getU32(p), getU32(p + 4), getU32(p + 8), getU32(p + 12), getU32(p + 16), getU32(p + 20),
                       getU32(p + 24)};
}

KernelEvent controlRegisteredEvent()
{
    return KernelEvent{28, 1, 3, 2, 0, 1, 0};
}

KernelEvent stopEvent()
{
    return KernelEvent{28, vendorCode(ControlName), 0, 0, 0, StopEventCode, 0};
}

} // namespace Tivor::Kctl
