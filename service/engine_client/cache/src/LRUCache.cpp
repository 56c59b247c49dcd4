/*
 * Keeps entries in a list ordered by last use, newest in front, and a map from key to list
 * position, so that finding, refreshing and dropping an entry take constant time on average.
 * Between calls both hold the same keys and _bytes is the sum of entryBytes, so a change to one
 * must be matched in the others. addFront and dropBack take no lock and expect the caller to hold
 * _mutex. forEach and the scan in remove_if also run without it and need a _map that nobody
 * changes meanwhile.
 */
#include "Tivor/QIVCache/LRUCache.h"

#include <vector>

namespace Tivor {

std::size_t LRUCache::KeyHash::operator()(const std::string& key) const noexcept
{
    uint64_t h = 0;
    for (const char c : key) {
        // The byte as signed, widened with its sign: keys with bytes above 0x7F hash as they
        // always have.
        const auto b = static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
        // Multiplying before the XOR makes the order of bytes count: "ab" gives 97 first, then
        // 3201 XOR 98 = 3299.
        h = (h * 33) ^ b;
    }
    return static_cast<std::size_t>(h);
}

std::size_t LRUCache::entryBytes(const std::string& key, const metadata& record)
{
    // A list node and a map node each carry a few pointers beside the entry.
    constexpr std::size_t kNodes = 8 * sizeof(void*);
    return sizeof(Entry) + sizeof(std::string) + 2 * key.size() + record.md5.size() + kNodes;
}

LRUCache::LRUCache()
{
    _map.max_load_factor(1.0F);
}

LRUCache::~LRUCache() = default;

bool LRUCache::lookup(const std::string& key, metadata* out)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto found = _map.find(key);
    if (found == _map.end())
        return false;
    // splice relinks the node without copying it, so the iterator held in _map stays valid.
    _recency.splice(_recency.begin(), _recency, found->second);
    if (out != nullptr)
        *out = found->second->record;
    return true;
}

bool LRUCache::update(const std::string& key, const metadata& record, const assign_op& op)
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto found = _map.find(key);
    if (found != _map.end()) {
        metadata& held = found->second->record;
        // The old size comes off before the record changes, because the new md5 may have another
        // length.
        _bytes -= entryBytes(key, held);
        held = op(record, &held);
        _bytes += entryBytes(key, held);
        _recency.splice(_recency.begin(), _recency, found->second);
        return false;
    }
    addFront(key, op(record, nullptr));
    return true;
}

bool LRUCache::insert(const std::string& key, const metadata& record)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_map.find(key) != _map.end())
        return false;
    addFront(key, record);
    return true;
}

void LRUCache::addFront(const std::string& key, const metadata& record)
{
    _recency.push_front(Entry{key, record});
    try {
        _map.emplace(key, _recency.begin());
    } catch (...) {
        // If the map insertion fails, the list node is taken out again, so no entry stays in the
        // list without its key in the map.
        _recency.pop_front();
        throw;
    }
    _bytes += entryBytes(key, record);
}

void LRUCache::dropBack()
{
    const Entry& last = _recency.back();
    _bytes -= entryBytes(last.key, last.record);
    // last refers into the node that pop_back destroys, so the byte count and the map entry must
    // be dealt with first.
    _map.erase(last.key);
    _recency.pop_back();
}

std::size_t LRUCache::evict(std::size_t n)
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::size_t removed = 0;
    while (removed < n && !_recency.empty()) {
        dropBack();
        ++removed;
    }
    return removed;
}

std::size_t LRUCache::remove_if(const predicate& match)
{
    // The checks read file statuses; they run without the mutex so that lookups of this
    // volume are not held up meanwhile.
    std::vector<std::string> doomed;
    for (const auto& [key, entry] : _map) {
        if (match(key, entry->record))
            doomed.push_back(key);
    }
    std::lock_guard<std::mutex> lock(_mutex);
    std::size_t removed = 0;
    for (const std::string& key : doomed) {
        // An entry may have been dropped between the scan and this lock, so each key is looked up
        // again.
        const auto found = _map.find(key);
        if (found == _map.end())
            continue;
        _bytes -= entryBytes(key, found->second->record);
        _recency.erase(found->second);
        _map.erase(found);
        ++removed;
    }
    return removed;
}

std::size_t LRUCache::merge(LRUCache& other)
{
    if (&other == this)
        return 0;
    std::scoped_lock lock(_mutex, other._mutex);
    std::size_t replaced = 0;
    // From the back, so that the other index's most recent entry ends up in front here too.
    while (!other._recency.empty()) {
        auto last = std::prev(other._recency.end());
        const auto found = _map.find(last->key);
        const std::size_t moved = entryBytes(last->key, last->record);
        other._bytes -= moved;
        // With A, B held here and B', C in the other index, both newest first, C moves over first
        // and then B' replaces B. The result is B', C, A, with one replacement reported.
        if (found != _map.end()) {
            _bytes -= entryBytes(found->second->key, found->second->record);
            found->second->record = last->record;
            _bytes += moved;
            _recency.splice(_recency.begin(), _recency, found->second);
            other._map.erase(last->key);
            other._recency.erase(last);
            ++replaced;
            continue;
        }
        other._map.erase(last->key);
        _recency.splice(_recency.begin(), other._recency, last);
        _map.emplace(_recency.front().key, _recency.begin());
        _bytes += moved;
    }
    return replaced;
}

std::size_t LRUCache::size() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _recency.size();
}

std::size_t LRUCache::bytes() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _bytes;
}

void LRUCache::forEach(const visitor& visit) const
{
    for (const auto& [key, entry] : _map)
        visit(key, entry->record);
}

} // namespace Tivor
