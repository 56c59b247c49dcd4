/*
 * Turns the Base64 text of a ticket into numbered fields and back again. Init decodes the text,
 * walks positions 1 to 32 through the layout table, fills in defaults for the positions a short
 * ticket leaves out, and checks the magic last. Format walks the same table to write all 32
 * positions, so the two directions share one description of the wire form. Validate and IsExpired
 * compare the expiry taken from position 4 with the current GMT time, so they mean something only
 * after Init.
 */
#include "TicketInfo.h"

#include "LogUtil.h"
#include "ProtocolStream.h"
#include "drx/DateTime.h"
#include "drx/Encoding.h"
#include "drx/Trace.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace RAVOSDK {

// Shared by every ticket in the process; Validate logs an expired ticket only while it is set.
bool CTicketInfo::m_bLogTicketErrors = false;

namespace {

// The standard alphabet, as drx::g_b64 encodes with it.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// How each position is written: hex of a width, decimal, one flag character,
// or a text of a fixed width.
enum class Form { Hex8, Hex4, Dec, Flag, Text };

// The rule for one position, used for scanning in Init and for writing in Format.
struct Field {
    Form form;
    size_t width; // texts only
};

// Indexed directly by position, so slot 0 is a placeholder that keeps position 1 at index 1. The
// order is the wire order, and the three text widths must match the lengths Init assigns.
constexpr Field kLayout[33] = {
    {Form::Dec, 0}, // unused
    {Form::Hex8, 0},  {Form::Hex8, 0}, {Form::Dec, 0},  {Form::Hex8, 0},  {Form::Hex8, 0},  {Form::Hex8, 0},
    {Form::Hex8, 0},  {Form::Flag, 0}, {Form::Hex8, 0}, {Form::Hex8, 0},  {Form::Hex8, 0},  {Form::Flag, 0},
    {Form::Hex8, 0},  {Form::Flag, 0}, {Form::Hex8, 0}, {Form::Hex8, 0},  {Form::Hex8, 0},  {Form::Text, 27},
    {Form::Hex8, 0},  {Form::Hex8, 0}, {Form::Text, 15}, {Form::Hex8, 0}, {Form::Hex8, 0},  {Form::Hex4, 0},
    {Form::Hex8, 0},  {Form::Hex8, 0}, {Form::Hex8, 0}, {Form::Hex8, 0},  {Form::Hex8, 0},  {Form::Text, 220},
    {Form::Hex8, 0},  {Form::Dec, 0},
};

// The numbers of fields a ticket may stop after.
bool AcceptedCount(int n)
{
    // The count is the last position scanned in full. Nothing below 4 passes, so an accepted
    // ticket has the magic, client id and expiry.
    switch (n) {
    case 4: case 8: case 10: case 11: case 15: case 16: case 17: case 18: case 19: case 21: case 22: case 23:
    case 24: case 25: case 26: case 29: case 30: case 31: case 32:
        return true;
    default:
        return false;
    }
}

int AlphabetIndex(char c)
{
    // Stops at 64 so that the array's terminating zero never matches. The padding sign is not in
    // the alphabet and gives -1, which Decode relies on.
    for (int i = 0; i < 64; ++i) {
        if (kAlphabet[i] == c)
            return i;
    }
    return -1;
}

// Scans a number the way a scanf conversion of that width would: leading
// blanks skipped, then at most width digits (width 0: no limit).
bool ScanNumber(const std::string& text, size_t& pos, int base, size_t width, uint32_t& value)
{
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    bool negative = false;
    // A sign is taken in decimal fields only; in a hex field it is no digit and ends the scan.
    if (base == 10 && pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    size_t start = pos;
    uint64_t v = 0;
    while (pos < text.size() && (width == 0 || pos - start < width)) {
        unsigned char c = static_cast<unsigned char>(text[pos]);
        int digit = std::isdigit(c) ? c - '0' : (base == 16 && std::isxdigit(c) ? std::tolower(c) - 'a' + 10 : -1);
        if (digit < 0)
            break;
        // Keeping the low 32 bits at each step makes long decimals wrap instead of overflowing:
        // 4294967301 gives 5.
        v = (v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit)) & 0xFFFFFFFFu;
        ++pos;
    }
    // Without a digit the value stays untouched, though pos may already have passed blanks or a
    // sign.
    if (pos == start)
        return false;
    // Negation wraps, so "-42" is stored as 0xFFFFFFD6 and GetClientId reads it back as -42.
    value = static_cast<uint32_t>(negative ? 0u - v : v);
    return true;
}

// Cuts or pads to exactly the width, because Init finds the end of a text by its width and not by
// a separator.
std::string Fixed(const std::string& text, size_t width)
{
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

void TrimRight(std::string& text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
}

} // namespace

void CTicketInfo::Construct()
{
    m_sTicket.clear();
    m_sDecoded.clear();
    m_sText27.clear();
    m_sText15.clear();
    m_sText220.clear();
}

const std::string& CTicketInfo::GetText(int position) const
{
    // Every position other than 18 and 21 gives the 220-character text, so pass 30 for that one.
    return position == 18 ? m_sText27 : position == 21 ? m_sText15 : m_sText220;
}

void CTicketInfo::Init(const std::string& ticket)
{
    m_sTicket = ticket;
    Decode(ticket, m_sDecoded);
    m_sText27.assign(27, '\0');
    m_sText15.assign(15, '\0');
    m_sText220.assign(220, '\0');

    const std::string& text = m_sDecoded;
    size_t pos = 0;
    int n = 0;
    for (int p = 1; p <= 32; ++p) {
        if (p > 1) {
            // A missing separator ends the scan with the fields read so far. A ninth hex digit has
            // the same effect, since it stands where the ";" should be.
            if (pos >= text.size() || text[pos] != ';')
                break;
            ++pos;
        }
        const Field& field = kLayout[p];
        uint32_t value = 0;
        bool scanned = false;
        switch (field.form) {
        case Form::Hex8:
            scanned = ScanNumber(text, pos, 16, 8, value);
            break;
        case Form::Hex4:
            scanned = ScanNumber(text, pos, 16, 4, value);
            break;
        case Form::Dec:
            scanned = ScanNumber(text, pos, 10, 0, value);
            break;
        case Form::Flag:
            if (pos < text.size()) {
                // Any character but "0" counts as a set flag.
                value = text[pos++] == '0' ? 0 : 1;
                scanned = true;
            }
            break;
        case Form::Text:
            // Taken by width, so a ";" inside the text belongs to it. Fewer characters left than
            // the width ends the scan.
            if (pos + field.width <= text.size()) {
                (p == 18 ? m_sText27 : p == 21 ? m_sText15 : m_sText220) = text.substr(pos, field.width);
                pos += field.width;
                scanned = true;
            }
            break;
        }
        // A field that fails is not counted: four good fields and a trailing ";" still give a
        // count of 4.
        if (!scanned)
            break;
        m_values[static_cast<size_t>(p)] = value;
        n = p;
    }
    m_nFields = n;
    // Set before the checks below, so a rejected ticket still shows its expiry. The value is
    // widened unsigned and cannot turn negative.
    if (n >= 4)
        m_tExpiry = static_cast<int64_t>(m_values[4]);
    if (!AcceptedCount(n))
        RAVO_REQIO_THROW(517, "Invalid ticket", 0);
    ApplyDefaults();
    // A text that was not reached still holds its zero bytes; it becomes empty here.
    if (n < 18)
        m_sText27.clear();
    if (n < 21)
        m_sText15.clear();
    if (n < 30)
        m_sText220.clear();
    // Removes the padding Format adds to these two; the 27-character text keeps its blanks.
    TrimRight(m_sText15);
    TrimRight(m_sText220);
    if (m_values[2] != kMagic)
        RAVO_REQIO_THROW(517, "Invalid ticket", 0);
}

void CTicketInfo::ApplyDefaults()
{
    struct Default {
        int position;
        uint32_t value;
    };
    // Leaves out positions 1 to 4, which an accepted ticket has, and the texts at 18, 21 and 30,
    // which Init clears itself.
    static constexpr Default kDefaults[] = {
        {5, 0xFFFFFFFF}, {6, 0xFFFFFFFF}, {7, 9}, {8, 1},   {9, 100}, {10, 100}, {11, 0}, {12, 1}, {13, 0xFFFF},
        {14, 1},         {15, 0},         {16, 0}, {17, 0},  {19, 0},  {20, 0},   {22, 0}, {23, 0}, {24, 128},
        {25, 0},         {26, 0},         {27, 0}, {28, 0},  {29, 0},  {31, 0},   {32, 0},
    };
    for (const Default& d : kDefaults) {
        // With 17 fields, position 17 keeps its scanned value and 19 takes its default, replacing
        // what an earlier ticket left there.
        if (d.position > m_nFields)
            m_values[static_cast<size_t>(d.position)] = d.value;
    }
}

void CTicketInfo::Format(std::string& out) const
{
    std::string text;
    char buffer[16];
    for (int p = 1; p <= 32; ++p) {
        if (p > 1)
            text += ';';
        // Salt and magic do not come from the record, and position 4 is taken from m_tExpiry just
        // below.
        uint32_t value = p == 1 ? static_cast<uint32_t>(ThreadSafeRand()) : p == 2 ? kMagic : m_values[static_cast<size_t>(p)];
        if (p == 4)
            value = static_cast<uint32_t>(m_tExpiry);
        switch (kLayout[p].form) {
        case Form::Hex8:
            std::snprintf(buffer, sizeof buffer, "%08X", value);
            text += buffer;
            break;
        case Form::Hex4:
            std::snprintf(buffer, sizeof buffer, "%04X", value);
            text += buffer;
            break;
        case Form::Dec:
            // Written as signed, the counterpart of the scan: 0xFFFFFFD6 becomes "-42".
            text += std::to_string(static_cast<int32_t>(value));
            break;
        case Form::Flag:
            text += value ? '1' : '0';
            break;
        case Form::Text:
            text += Fixed(GetText(p), kLayout[p].width);
            break;
        }
    }
    Encode(text, out);
}

void CTicketInfo::Encode(const std::string& in, std::string& out)
{
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8. The
    // encoder writes straight into this buffer, so it must be sized first.
    out.assign((in.size() + 2) / 3 * 4, '\0');
    drx::g_b64.EncodeBase64(in.data(), static_cast<unsigned>(in.size()), out.data());
}

void CTicketInfo::Decode(const std::string& in, std::string& out)
{
    out.clear();
    out.reserve(in.size() / 4 * 3);
    for (size_t i = 0; i + 4 <= in.size(); i += 4) {
        int a = AlphabetIndex(in[i]), b = AlphabetIndex(in[i + 1]), c = AlphabetIndex(in[i + 2]),
            d = AlphabetIndex(in[i + 3]);
        if (a >= 0 && b >= 0 && c >= 0 && d >= 0) {
            // For "YWJj" the indexes are 24, 22, 9 and 35, which give the bytes 97, 98 and 99, or
            // "abc".
            out += static_cast<char>((a << 2) | (b >> 4));
            out += static_cast<char>(((b & 15) << 4) | (c >> 2));
            out += static_cast<char>(((c & 3) << 6) | d);
        } else if (a >= 0 && b >= 0 && in[i + 2] == '=') {
            out += static_cast<char>((a << 2) | (b >> 4));
        } else if (a >= 0 && b >= 0 && c >= 0 && in[i + 3] == '=') {
            out += static_cast<char>((a << 2) | (b >> 4));
            out += static_cast<char>(((b & 15) << 4) | (c >> 2));
        } else {
            // Three characters stand in for the bad group, and decoding goes on with the next one.
            out += "???";
        }
    }
}

void CTicketInfo::Validate()
{
    int64_t now = drx::CDateTime().GetCurrentGMTTime().GetTime();
    // A ticket is still valid in the very second it expires; IsExpired draws the same line.
    if (m_tExpiry >= now) {
        m_bValid = true;
        return;
    }
    m_bValid = false;
    // The ticket is a bearer credential: only who issued it and to whom.
    if (m_bLogTicketErrors)
        LogUtil(5, "main CTicketInfo::Validate: ticket of resolver %08X for client %d expired", GetResolverIP(),
                GetClientId());
}

bool CTicketInfo::IsExpired() const
{
    // Asks the clock on each call and neither reads nor changes m_bValid.
    return drx::CDateTime().GetCurrentGMTTime().GetTime() > m_tExpiry;
}

int ThreadSafeRand()
{
    thread_local bool seeded = false;
    if (!seeded) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        seeded = true;
    }
    return std::rand();
}

} // namespace RAVOSDK
