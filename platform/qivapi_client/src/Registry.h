// The handles the library gives out: ids into a table under a mutex, never
// addresses, so a stale or forged handle is an unknown id rather than a wild
// pointer.
#pragma once

#include "Channel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace Tivor::QivapiClient {

struct Item {
    QivapiWire::Id16 id{};
    int segment = -1;  // System V segment of a buffer item
};

// One engine instance: its own connection, used by one call at a time.
struct Instance {
    std::mutex turn;
    Channel channel;
    QivapiWire::Id16 clid{};
    bool valid = true;
    std::map<std::uintptr_t, Item> items;
    // Closes sent whose replies are still to be read: they come first on the connection.
    unsigned owedCloses = 0;
};

// Reads the replies to the closes sent before on the instance's connection; its caller holds
// the instance's turn.
void settleCloses(Instance& instance);

class Registry {
public:
    static Registry& get();

    std::uintptr_t add(std::shared_ptr<Instance> instance);
    std::shared_ptr<Instance> find(std::uintptr_t id);
    std::shared_ptr<Instance> remove(std::uintptr_t id);
    std::uintptr_t newItemId();

    // Closes and forgets the instances whose daemon hung up, without waiting for
    // any instance that a call is using.
    void dropHungUp();

private:
    std::mutex m_mutex;
    std::map<std::uintptr_t, std::shared_ptr<Instance>> m_instances;
    std::uintptr_t m_next = 1;
};

} // namespace Tivor::QivapiClient
