// Notifications per second from the proxy into a ROUTER bound on the backend, beside the same
// frames sent over one long-lived DEALER: what the proxy adds to the bare transport.
#include "Tivor/Notify/NotificationProxy.h"
#include "Tivor/ServiceAPIPost/BackendPost.h"

#include <Poco/AutoPtr.h>
#include <benchmark/benchmark.h>
#include <czmq.h>

#include <string>

namespace {

namespace Api = Tivor::ServiceAPI;

Poco::AutoPtr<Tivor::NtfEvent> sampleEvent()
{
    Poco::AutoPtr<Tivor::NtfEvent> event(new Tivor::NtfEvent("PROTECTION_AV"));
    event->addProperty(0x1E000000, "true");
    return event;
}

void BM_NotificationPost(benchmark::State& state)
{
    zsock_t* router = Api::bindBackend();
    if (router == nullptr) {
        state.SkipWithError("cannot bind the backend");
        return;
    }
    Tivor::NotificationProxy proxy(Api::backendAddress());
    for (auto _ : state) {
        Poco::AutoPtr<Tivor::NtfEvent> event = sampleEvent();
        event->duplicate();
        proxy.onNotificationGeneral(event.get());
        zmsg_t* message = zmsg_recv(router);
        zmsg_destroy(&message);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    Api::unbindBackend(&router);
}
BENCHMARK(BM_NotificationPost)->Name("NotificationPost")->UseRealTime();

// The same notification, built and encoded the same way, over one DEALER kept for the run.
void BM_NotificationPostReference(benchmark::State& state)
{
    zsock_t* router = Api::bindBackend();
    zsock_t* dealer = zsock_new_dealer(Api::backendAddress().c_str());
    if (router == nullptr || dealer == nullptr) {
        state.SkipWithError("cannot bind the backend");
        zsock_destroy(&dealer);
        Api::unbindBackend(&router);
        return;
    }
    for (auto _ : state) {
        Poco::AutoPtr<Tivor::NtfEvent> event = sampleEvent();
        auto* envelope = new Api::ServiceAPIServerMsg;
        Api::ServerMsg msg(std::string(), envelope);
        auto* body = envelope->mutable_notification();
        body->set_type(event->getTypeName());
        body->set_subtype(event->name);
        event->getMessage().SerializeToString(body->mutable_data());
        Api::postMsg(dealer, msg);
        zmsg_t* message = zmsg_recv(router);
        zmsg_destroy(&message);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    zsock_destroy(&dealer);
    Api::unbindBackend(&router);
}
BENCHMARK(BM_NotificationPostReference)->Name("NotificationPost@dealer")->UseRealTime();

} // namespace
