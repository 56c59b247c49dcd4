// Making room in a full store: expired entries first, then each colour's share of its least
// recently used entries, then forced eviction spread over the colours by their weights.
#include "SCacheObject.h"

using namespace zetlc;

namespace {

struct Selection {
    bool excluded[SCACHE_COLOURS] = {};
    DWORD picks[SCACHE_COLOURS] = {};
};

DWORD percent(const SCACHE* s, DWORD k)
{
    const DWORD p = colourAt(s, k)[kColPercent];
    return p > 100 ? 100 : p;
}

DWORD counter(const SCACHE* s, DWORD k)
{
    return get(colourAt(s, k), kColCounter);
}

// Colours with a small percent to recycle receive more of the picks. The entitlement is
// computed in single precision so that the choice stays the one existing stores saw.
DWORD chooseColour(const SCACHE* s, Selection& sel)
{
    DWORD weight[SCACHE_COLOURS];
    DWORD total = 0;
    DWORD picked = 0;
    DWORD open = 0;
    DWORD only = 0;
    for (DWORD k = 0; k < SCACHE_COLOURS; ++k) {
        weight[k] = 100 - percent(s, k);
        total += weight[k];
        picked += sel.picks[k];
        if (!sel.excluded[k]) {
            ++open;
            only = k;
        }
    }
    DWORD chosen = SCACHE_COLOURS;
    if (open == 1) {
        chosen = only;
    } else {
        for (DWORD k = 0; k < SCACHE_COLOURS && chosen == SCACHE_COLOURS; ++k) {
            if (sel.excluded[k])
                continue;
            DWORD entitlement = 0;
            if (total != 0) {
                const float share = static_cast<float>(weight[k] * 100) / static_cast<float>(total)
                    * static_cast<float>(picked);
                if (share >= 0.0f && share < 9.2e18f)
                    entitlement = static_cast<DWORD>(static_cast<uint64_t>(static_cast<int64_t>(share))) / 100;
            }
            if (entitlement >= sel.picks[k])
                chosen = k;
        }
        if (chosen == SCACHE_COLOURS) {
            // None qualifies: the open colour with the most entries gives way.
            for (DWORD k = 0; k < SCACHE_COLOURS; ++k) {
                if (!sel.excluded[k] && (chosen == SCACHE_COLOURS || counter(s, k) > counter(s, chosen)))
                    chosen = k;
            }
        }
    }
    if (chosen < SCACHE_COLOURS)
        ++sel.picks[chosen];
    return chosen;
}

// The entry under the list's cursor and its key; false at the end or on a damaged link.
bool currentEntry(SCACHE* s, TADDLink* list, unsigned char** entry, unsigned char* key)
{
    void* record = nullptr;
    if (IsEndIteratorDLinkP(list) || GetCurrentDLinkP(list, &record) != ZETLC_OK)
        return false;
    *entry = entryAt(s, record);
    if (*entry == nullptr || (*entry)[kEntColour] >= SCACHE_COLOURS)
        return false;
    std::memcpy(key, *entry + kEntKey, SCACHE_KEY_SIZE);
    return true;
}

// Deletes the first entry of the colour in LRU order; false when there is none.
bool evictFirstOfColour(SCACHE* s, DWORD colour, bool& evicted)
{
    unsigned char key[SCACHE_KEY_SIZE];
    unsigned char* entry = nullptr;
    for (ResetIteratorDLinkP(s->lru, 0, 0); currentEntry(s, s->lru, &entry, key); AvanceIteratorDLinkP(s->lru)) {
        if (entry[kEntColour] != colour)
            continue;
        const unsigned char* before = s->lru->cursor;
        if (deleteByKey(s, key) == ZETLC_OK)
            evicted = true;
        return s->lru->cursor != before;
    }
    return false;
}

} // namespace

extern "C" ZETRESULT LiberateSpace(SCACHE* s, DWORD expiredOnly)
{
    if (s == nullptr)
        return ZETLC_ERROR_INVALID_PARAMETER;
    const bool purge = expiredOnly != 0;
    DWORD quota[SCACHE_COLOURS] = {};
    DWORD total = 0;
    Selection sel;
    if (!purge) {
        for (DWORD k = 0; k < SCACHE_COLOURS; ++k) {
            quota[k] = static_cast<DWORD>(uint64_t{percent(s, k)} * counter(s, k) / 100);
            total += quota[k];
        }
    }
    bool evicted = false;
    unsigned char key[SCACHE_KEY_SIZE];
    unsigned char* entry = nullptr;

    // Expired entries go first; each one uses a unit of quota, borrowed when its own colour has none.
    const DWORD at = now(s);
    ResetIteratorDLinkP(s->expiry, 0, 0);
    while (currentEntry(s, s->expiry, &entry, key)) {
        const DWORD colour = entry[kEntColour];
        if (!expires(s, colour)) {
            AvanceIteratorDLinkP(s->expiry);
            continue;
        }
        if (!isExpired(s, entry, at))
            break;
        if (!purge && total > 0) {
            DWORD from = colour;
            while (quota[from] == 0) {
                from = chooseColour(s, sel);
                if (from >= SCACHE_COLOURS)
                    break;
                if (quota[from] == 0)
                    sel.excluded[from] = true;
            }
            if (from < SCACHE_COLOURS) {
                --quota[from];
                --total;
            }
        }
        // Removing the entry's expiry node moves the cursor on; a cursor that stays put means
        // a damaged store, whose walk must still end.
        const unsigned char* before = s->expiry->cursor;
        if (deleteByKey(s, key) != ZETLC_ERROR_NOT_FOUND || s->expiry->cursor == before)
            break;
    }
    if (purge)
        return evicted ? ZETLC_OK : ZETLC_ERROR_NOT_FOUND;

    // Each colour's share of its least recently used entries.
    ResetIteratorDLinkP(s->lru, 0, 0);
    while (total > 0 && currentEntry(s, s->lru, &entry, key)) {
        const DWORD colour = entry[kEntColour];
        if (quota[colour] == 0) {
            AvanceIteratorDLinkP(s->lru);
            continue;
        }
        --quota[colour];
        --total;
        const unsigned char* before = s->lru->cursor;
        const ZETRESULT r = deleteByKey(s, key);
        if (r == ZETLC_OK)
            evicted = true;
        else if (r != ZETLC_ERROR_NOT_FOUND)
            return r;
        if (s->lru->cursor == before)
            return ZETLC_ERROR_BAD_STRUCTURE;
    }
    if (hasRoom(s))
        return evicted ? ZETLC_OK : ZETLC_ERROR_NOT_FOUND;

    // Forced eviction until one insertion fits.
    for (bool& e : sel.excluded)
        e = false;
    while (!hasRoom(s)) {
        ResetIteratorDLinkP(s->lru, 0, 0);
        if (IsEndIteratorDLinkP(s->lru))
            return ZETLC_ERROR_FULL;
        DWORD colour = chooseColour(s, sel);
        while (colour < SCACHE_COLOURS && counter(s, colour) == 0) {
            sel.excluded[colour] = true;
            colour = chooseColour(s, sel);
        }
        if (colour >= SCACHE_COLOURS || !evictFirstOfColour(s, colour, evicted)) {
            // The counters disagree with the list: the store is damaged.
            return ZETLC_ERROR_BAD_STRUCTURE;
        }
    }
    return ZETLC_OK;
}
