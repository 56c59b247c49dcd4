// One engine instance as clients see it, named on the wire by a random 16-byte
// identifier, with the items opened on it.
#pragma once

#include "EngineLibrary.h"
#include "QivapiWire.h"
#include "ServerIo.h"
#include "SharedMemory.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Tivor::QivapiServer {

// One open item. Closing happens when the last holder lets go, so a close that
// arrives while the item is being analysed cannot pull it from under the engine.
struct SERVER_ITEM_T {
    std::uint32_t type = 0;
    QivapiWire::Id16 id{};
    SharedMapping mapping;
    QIVAPI_ITEM handle = nullptr;
    QIVAPI_CLID engineHandle = nullptr;

    SERVER_ITEM_T() = default;
    SERVER_ITEM_T(const SERVER_ITEM_T&) = delete;
    SERVER_ITEM_T& operator=(const SERVER_ITEM_T&) = delete;
    ~SERVER_ITEM_T();
    // Qivapi_CloseItem now; the mapping is detached when that succeeds.
    ZETRESULT close();
};

class QivapiCLID {
public:
    QivapiCLID();
    virtual ~QivapiCLID();
    QivapiCLID(const QivapiCLID&) = delete;
    QivapiCLID& operator=(const QivapiCLID&) = delete;

    const QivapiWire::Id16& identifier() const { return m_id; }
    std::int64_t lastActivity() const { return m_lastActivity; }

    // Requests in progress on this instance, on any connection (nested ones
    // included). Raised under the registry lock when a request finds it.
    std::atomic<int> inFlight{0};

    // Serves one message whose header has been read: 0 or a server result.
    std::uint32_t ProcessMsg(Connection& conn, const QivapiWire::MsgHeader& header);

    std::uint32_t SendResponse(Connection& conn, std::uint32_t type, std::uint16_t format, const void* payload,
                               std::size_t length);
    std::shared_ptr<SERVER_ITEM_T> findItem(const QivapiWire::Id16& id, bool remove);

private:
    enum State { Initialised = 0, New = 1 };

    std::uint32_t readPayload(Connection& conn, const QivapiWire::MsgHeader& header, std::uint64_t maxLength,
                              std::vector<std::uint8_t>& payload);
    // For requests on an initialised instance with a payload of exactly length.
    std::uint32_t readInitialisedFixed(Connection& conn, const QivapiWire::MsgHeader& header, std::size_t length,
                                       std::vector<std::uint8_t>& payload);
    std::uint32_t replyResult(Connection& conn, std::uint32_t requestType, ZETRESULT result);

    std::uint32_t onInitialize(Connection& conn, const QivapiWire::MsgHeader& header);
    std::uint32_t onFree(Connection& conn, const QivapiWire::MsgHeader& header);
    std::uint32_t onSetConfigClid(Connection& conn, const QivapiWire::MsgHeader& header);
    std::uint32_t onOpenItem(Connection& conn, const QivapiWire::MsgHeader& header);
    std::uint32_t onCloseItem(Connection& conn, const QivapiWire::MsgHeader& header);
    std::uint32_t onAnalysis(Connection& conn, const QivapiWire::MsgHeader& header);
    std::uint32_t onSetConfigAnalysis(Connection& conn, const QivapiWire::MsgHeader& header);
    std::uint32_t onGetConfigItem(Connection& conn, const QivapiWire::MsgHeader& header);
    std::uint32_t onGetConfigClid(Connection& conn, const QivapiWire::MsgHeader& header);
    std::uint32_t onSetConfigDebug(Connection& conn, const QivapiWire::MsgHeader& header);
    std::uint32_t onSetConfigSystem(Connection& conn, const QivapiWire::MsgHeader& header);
    std::uint32_t onGetConfigSystem(Connection& conn, const QivapiWire::MsgHeader& header);
    std::uint32_t onIsValidClid(Connection& conn, const QivapiWire::MsgHeader& header);
    std::uint32_t onSendFile(Connection& conn, const QivapiWire::MsgHeader& header);

    std::recursive_mutex m_itemsLock;
    std::map<QivapiWire::Id16, std::shared_ptr<SERVER_ITEM_T>> m_items;
    QivapiWire::Id16 m_id{};
    State m_state = New;
    QIVAPI_CLID m_handle = nullptr;
    std::atomic<std::int64_t> m_lastActivity{0};
};

// A fresh random 16-byte identifier (a version-4 UUID).
QivapiWire::Id16 randomId();
std::int64_t wallSeconds();

// The registry of instances (Server.cpp).
void registerInstance(const std::shared_ptr<QivapiCLID>& instance);
void unregisterInstance(const QivapiCLID* instance);
// Calls the daemon's stop callback (request 31 kind 7).
void stopDaemon();

} // namespace Tivor::QivapiServer
