/*
 * Implements two storage interfaces on standard containers, each behind its own mutex. A test
 * loads FakeVerdictCache with put(); the code under test then reads through lookup() and writes
 * through insert(), which also notes the write for the test to check. MemoryVDDBStorage keeps a
 * plain set of hashes.
 */
#pragma once

// The verdict cache and the sent-file list as the advanced module's tests hold them: in
// memory, with the calls they received.

#include "Tivor/Verdane/VDDBStorage.h"
#include "Tivor/Verdane/VerdictCacheAccess.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace hx::test::advanced {

class FakeVerdictCache : public Tivor::Verdane::VerdictCacheAccess {
public:
    struct Stored {
        uint32_t answer = Found;
        Tivor::Verdane::VerdictCacheEntry entry;
    };

    // An entry found valid for the path.
    void put(const std::string& path, Tivor::Verdane::VerdictCacheEntry entry, uint32_t answer = Found)
    {
        std::lock_guard lock(_mutex);
        _entries[path] = {answer, std::move(entry)};
    }

    // The type is ignored: entries are told apart by path alone. For an unknown path the caller's
    // entry is left as it was.
    uint32_t lookup(const std::string& path, int32_t /*type*/, Tivor::Verdane::VerdictCacheEntry& entry) override
    {
        std::lock_guard lock(_mutex);
        const auto found = _entries.find(path);
        if (found == _entries.end())
            return NotActive;
        entry = found->second.entry;
        return found->second.answer;
    }

    bool insert(const std::string& path, int32_t /*type*/, const Tivor::Verdane::VerdictCacheEntry& entry) override
    {
        std::lock_guard lock(_mutex);
        inserted.push_back(path + " " + entry.md5);
        // Only the entry is replaced: an answer given earlier through put() stays, and a new path
        // gets the default, Found.
        _entries[path].entry = entry;
        return true;
    }

    // Keeps repeats, in call order, while the map holds one entry per path. Reading it takes no
    // lock, so read it once the inserting threads are done.
    std::vector<std::string> inserted;

private:
    std::mutex _mutex;
    std::map<std::string, Stored> _entries;
};

class MemoryVDDBStorage : public Tivor::Verdane::AbstractVDDBStorage {
public:
    MemoryVDDBStorage() : AbstractVDDBStorage("memory.csv") {}
    void addHash(const std::string& hash) override
    {
        std::lock_guard lock(_mutex);
        _hashes.insert(hash);
    }
    bool containsHash(const std::string& hash) const override
    {
        std::lock_guard lock(_mutex);
        return _hashes.count(hash) != 0;
    }

private:
    mutable std::mutex _mutex;
    std::set<std::string> _hashes;
};

} // namespace hx::test::advanced
