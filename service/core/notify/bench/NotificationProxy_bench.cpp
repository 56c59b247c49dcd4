#include "Tivor/NotificationProxy.h"
#include "Tivor/ServiceAPI/IPCServer.h"

#include <Poco/AutoPtr.h>
#include <benchmark/benchmark.h>
#include <czmq.h>

namespace {

// Notifications per second from the proxy into a ROUTER bound on the backend.
void BM_ProxyToBackend(benchmark::State& state)
{
    Tivor::ServiceAPI::initMessaging();
    zsock_t* router = zsock_new_router(Tivor::ServiceAPI::IPCServer::backendAddress().c_str());
    if (router == nullptr) {
        state.SkipWithError("cannot bind the backend");
        return;
    }
    Tivor::NotificationProxy proxy(Tivor::ServiceAPI::IPCServer::backendAddress());
    for (auto _ : state) {
        Poco::AutoPtr<Tivor::NtfEvent> event(new Tivor::NtfEvent("PROTECTION_AV"));
        event->addProperty(0x1E000000, "true");
        event->duplicate();
        proxy.onNotificationGeneral(event.get());
        zmsg_t* message = zmsg_recv(router);
        zmsg_destroy(&message);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    zsock_destroy(&router);
}
BENCHMARK(BM_ProxyToBackend)->UseRealTime();

} // namespace
