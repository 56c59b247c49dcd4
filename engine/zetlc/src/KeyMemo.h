// A file's identity to the content key and quick id its bytes gave when it was last read, so
// that an unchanged file is looked up without being read again to find its key.
//
// Kept in this process's memory only, never in the shared region or its file: the region's
// format stays as it is and a key learnt here is only ever as good as this process's reading.
// An entry answers only for the very identity and signature stamp it was kept with. A fixed
// number of slots, one entry each, a newer entry taking the slot of an older one.
#pragma once

#include "zetlc.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zetlc {

class KeyMemo {
public:
    static constexpr std::size_t kSlots = 65536;

    bool recall(const unsigned char* identity, DWORD stamp, unsigned char* key, DWORD* quick);
    void keep(const unsigned char* identity, DWORD stamp, const unsigned char* key, DWORD quick);
    void forget();

private:
    struct Entry {
        std::array<unsigned char, ZETLC_IDENTITY_SIZE> identity;
        std::array<unsigned char, SCACHE_KEY_SIZE> key;
        DWORD quick;
        DWORD stamp;
        bool used;
    };
    static std::size_t slotOf(const unsigned char* identity);

    std::mutex m_lock;
    std::vector<Entry> m_slots; // allocated when the first key is kept
};

} // namespace zetlc
