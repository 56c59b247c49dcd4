#pragma once

// The session ticket a resolver centre grants: Base64 of one line of
// ";"-separated fields, sent in every request header. Only the salt, the
// format magic, the client id, the expiry and the issuing resolver's address
// mean something here; the other fields are carried and formatted back.
// The settings take their record from the process-wide ticket pool.

#include "drx/ObjectPool.h"

#include <array>
#include <cstdint>
#include <string>

namespace RAVOSDK {

class CTicketInfo : public drx::CPooledObject<CTicketInfo> {
public:
    // Back to the empty ticket a recycled object must look like.
    void Construct();

    // Parses a ticket; reqio_exception 517 "Invalid ticket" when the field
    // count is not one a ticket may stop at, or the magic is wrong. The
    // record then keeps what was scanned.
    void Init(const std::string& ticket);
    // The record as a ticket again, with a fresh salt. The 15-, 27- and
    // 220-character texts are padded to their width, so every record formats
    // a ticket that parses back.
    void Format(std::string& out) const;

    static void Encode(const std::string& in, std::string& out);
    // Groups of four; a group outside the alphabet gives "???", a final
    // partial group is ignored.
    static void Decode(const std::string& in, std::string& out);

    // Expiry against the current GMT time.
    void Validate();
    bool IsExpired() const;
    bool IsValid() const { return m_bValid; }

    int32_t GetClientId() const { return static_cast<int32_t>(m_values[3]); }
    int64_t GetExpiry() const { return m_tExpiry; }
    uint32_t GetResolverIP() const { return m_values[16]; }
    // The value at a numeric position (1 to 32), a flag's 0 or 1.
    uint32_t GetValue(int position) const { return m_values[static_cast<size_t>(position)]; }
    const std::string& GetText(int position) const;
    int GetFieldCount() const { return m_nFields; }

    static constexpr uint32_t kMagic = 0x13243546;
    static bool m_bLogTicketErrors;

    bool m_bValid = true;
    std::string m_sTicket;
    std::string m_sDecoded;

private:
    void ApplyDefaults();

    std::array<uint32_t, 33> m_values{}; // by position; 0 unused
    std::string m_sText27;
    std::string m_sText15;
    std::string m_sText220;
    int64_t m_tExpiry = 0;
    int m_nFields = 0;
};

// srand seeded once per thread with the time, then rand.
int ThreadSafeRand();

} // namespace RAVOSDK
