// Every address in a region read from a file is checked against the heap's own blocks before
// the store follows it: the containers write through their nodes and free them, so an address
// that lands inside another block, or that two owners both hold, would let one change or
// free the other's bytes. Each structural block must start a block in use that is large
// enough and belong to exactly one owner; each entry, quick record and data block likewise;
// what refers to entries and records must name blocks of that kind.
#include "Blocks.h"

#include "zetheap.h"

#include <algorithm>
#include <vector>

namespace zetlc {
namespace {

enum class Owner : unsigned char { None, Array, SetSerial, SetBlock, ListHeader, LruNode, ExpiryNode, Entry, Quick, Data };

constexpr DWORD kListHeader = 12;
constexpr DWORD kListNode = 12;
constexpr DWORD kSetSerial = 16;

class BlockIndex {
public:
    explicit BlockIndex(void* heap)
    {
        DWORD usable = 0;
        for (void* at = PNextBlockHeap(heap, nullptr, &usable); at != nullptr; at = PNextBlockHeap(heap, at, &usable)) {
            starts_.push_back(PGetRelativeAddress(heap, at));
            usable_.push_back(usable);
        }
        owners_.assign(starts_.size(), Owner::None);
    }

    // Claims the block at `relative` for `owner`: it must start a block in use of at least
    // `length` bytes that nothing has claimed yet.
    bool claim(DWORD relative, DWORD length, Owner owner)
    {
        const long i = find(relative);
        if (i < 0 || usable_[i] < length || owners_[i] != Owner::None)
            return false;
        owners_[i] = owner;
        return true;
    }
    bool ownedBy(DWORD relative, Owner owner) const
    {
        const long i = find(relative);
        return i >= 0 && owners_[i] == owner;
    }

private:
    long find(DWORD relative) const
    {
        const auto at = std::lower_bound(starts_.begin(), starts_.end(), relative);
        return at != starts_.end() && *at == relative ? static_cast<long>(at - starts_.begin()) : -1;
    }

    std::vector<DWORD> starts_;
    std::vector<DWORD> usable_;
    std::vector<Owner> owners_;
};

// A hash's bucket array, its sets and their blocks; each value (a record) is claimed for
// `records` with `recordSize` bytes.
bool claimHash(BlockIndex& index, void* heap, DWORD serial, Owner records, DWORD recordSize, std::vector<DWORD>& held)
{
    const unsigned char* array = resolve(heap, serial, 8);
    if (array == nullptr)
        return false;
    const DWORD buckets = load32(array, 1);
    if (!index.claim(serial, (buckets + 2) * 4, Owner::Array))
        return false;
    for (DWORD b = 0; b < buckets; ++b) {
        const DWORD slot = load32(array, 2 + b);
        if (slot == 0)
            continue;
        const unsigned char* set = resolve(heap, slot, kSetSerial);
        if (set == nullptr || !index.claim(slot, kSetSerial, Owner::SetSerial))
            return false;
        const DWORD count = load32(set, 1);
        const DWORD capacity = load32(set, 2);
        const DWORD block = load32(set, 3);
        const unsigned char* values = resolve(heap, block, capacity * 4);
        if (capacity == 0 || capacity > 0xFFFFFFFFu / 4 || count > capacity || values == nullptr
            || !index.claim(block, capacity * 4, Owner::SetBlock))
            return false;
        for (DWORD v = 0; v < count; ++v) {
            const DWORD record = load32(values, v);
            if (!index.claim(record, recordSize, records))
                return false;
            held.push_back(record);
        }
    }
    return true;
}

// A list's header and nodes; every node's data must be an entry.
bool claimList(BlockIndex& index, void* heap, DWORD header, Owner nodes)
{
    const unsigned char* h = resolve(heap, header, kListHeader);
    if (h == nullptr || !index.claim(header, kListHeader, Owner::ListHeader))
        return false;
    for (DWORD at = load32(h, 1); at != 0;) {
        const unsigned char* node = resolve(heap, at, kListNode);
        if (node == nullptr || !index.claim(at, kListNode, nodes) || !index.ownedBy(load32(node, 2), Owner::Entry))
            return false;
        at = load32(node, 0);
    }
    return true;
}

} // namespace

bool blocksHold(void* heap, const unsigned char* header)
{
    BlockIndex index(heap);
    std::vector<DWORD> entries;
    std::vector<DWORD> quicks;
    if (!claimHash(index, heap, get(header, kHdrUnique), Owner::Entry, kEntrySize, entries)
        || !claimHash(index, heap, get(header, kHdrQuick), Owner::Quick, kQuickSize, quicks)
        || !claimList(index, heap, get(header, kHdrLru), Owner::LruNode)
        || !claimList(index, heap, get(header, kHdrExpiry), Owner::ExpiryNode))
        return false;
    for (const DWORD relative : entries) {
        const unsigned char* entry = resolve(heap, relative, kEntrySize);
        const DWORD quick = get(entry, kEntQuick);
        const DWORD lru = get(entry, kEntLru);
        const DWORD expiry = get(entry, kEntExpiry);
        if ((quick != 0 && !index.ownedBy(quick, Owner::Quick)) || (lru != 0 && !index.ownedBy(lru, Owner::LruNode))
            || (expiry != 0 && !index.ownedBy(expiry, Owner::ExpiryNode)))
            return false;
        const DWORD size = get(entry, kEntSize);
        if (size > kInlineData && !index.claim(get(entry, kEntData), size, Owner::Data))
            return false;
    }
    return true;
}

} // namespace zetlc
