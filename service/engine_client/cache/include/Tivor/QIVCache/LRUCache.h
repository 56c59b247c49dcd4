#pragma once
// The verdict records of one volume, keyed by path, most recently used first.

#include "Tivor/QIVCache/QIVCacheTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Tivor {

class LRUCache {
public:
    // (new record, the record already held for the path or null) -> the record to store.
    using assign_op = std::function<metadata(const metadata&, const metadata*)>;
    using predicate = std::function<bool(const std::string&, const metadata&)>;
    using visitor = std::function<void(const std::string&, const metadata&)>;

    LRUCache();
    virtual ~LRUCache();
    LRUCache(const LRUCache&) = delete;
    LRUCache& operator=(const LRUCache&) = delete;

    // On a hit the entry becomes the most recent and its record is copied out.
    bool lookup(const std::string& key, metadata* out);
    // Stores op(record, held); true when the entry is new.
    bool update(const std::string& key, const metadata& record, const assign_op& op);
    // Adds the record only when the path is absent; true when added.
    bool insert(const std::string& key, const metadata& record);
    // Removes up to n of the least recently used entries; how many went.
    std::size_t evict(std::size_t n);
    // Removes the matching entries. The predicate runs without the mutex, so this is for an
    // index whose writes are diverted elsewhere meanwhile.
    std::size_t remove_if(const predicate& match);
    // Moves every entry of other in front (an entry for a path held here replaces that
    // record); returns how many replaced one. other is empty afterwards.
    std::size_t merge(LRUCache& other);
    std::size_t size() const;
    // What the entries take in memory, about: their keys (held twice), records and nodes.
    std::size_t bytes() const;
    static std::size_t entryBytes(const std::string& key, const metadata& record);
    // Every entry in map order, without the mutex (same condition as remove_if).
    void forEach(const visitor& visit) const;

    // h = h * 33 ^ b over the key's bytes taken as signed, from 0.
    struct KeyHash {
        std::size_t operator()(const std::string& key) const noexcept;
    };

private:
    struct Entry {
        std::string key;
        metadata record;
    };
    using List = std::list<Entry>;

    // Caller holds the mutex; the key is absent.
    void addFront(const std::string& key, const metadata& record);

    // Caller holds the mutex.
    void dropBack();

    mutable std::mutex _mutex;
    std::size_t _bytes = 0;
    List _recency;
    std::unordered_map<std::string, List::iterator, KeyHash> _map;
};

} // namespace Tivor
