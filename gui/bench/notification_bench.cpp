// Notifications per second from hx_fake_service through the client, the observer, ntfCallback,
// the queued closure and processNotification (URL events, no pop-up), against the anchor: the
// same stream counted by a bare observer callback on the client's worker thread.
#include <hx/test/TestSupport.h>

#include "FakeService.h"
#include "notifications/NotificationCenter.h"
#include "notifications/NotificationSubscriptions.h"

#include <QApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdio>

namespace {

using namespace Tivor::Gui;
using namespace Tivor::Gui::Testing;
using namespace Tivor::ServiceAPI;

constexpr int Count = 5000;

// Builds one URL notification. The id is also appended to the address, so no two events of a run
// are equal.
NtfEvent urlEvent(int id)
{
    NtfEvent ntf;
    ntf.set_id(id);
    ntf.set_date(0);
    ntf.set_name("URL");
    ntf.set_sampleid(-1);
    auto* type = ntf.add_properties();
    type->set_key(0x5E000000);
    type->set_value("url");
    auto* url = ntf.add_properties();
    url->set_key(0x5E000004);
    url->set_value("http://example.test/" + std::to_string(id));
    return ntf;
}

// The counter is atomic because the client's worker thread adds to it while the main thread polls
// it.
struct BareCounter {
    std::atomic<int> seen{0};
    void onEvent(NtfEvent&, const std::string&) { seen.fetch_add(1); }
};

// Posts the whole stream, then waits until done() holds. The clock starts before the first post,
// so posting is part of the figure.
template <typename Done>
double rate(FakeService& service, Done done)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Count; ++i) {
        service.post(urlEvent(i));
    }
    while (!done()) {
        // Closures queued for the main thread run only while its events are processed, so the wait
        // has to pump them in slices of up to 5 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Gives up after 120 seconds and returns 0, which main treats as no rate.
        if (clock.elapsed() > 120000) {
            std::fprintf(stderr, "notification_bench: the stream did not arrive\n");
            return 0;
        }
    }
    // 5000 events in 250 ms give 20000 per second. The floor of 1 ms prevents a division by zero.
    return Count * 1000.0 / static_cast<double>(std::max<qint64>(clock.elapsed(), 1));
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, since that is when the platform plugin is
    // chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The centre logs each notification; the figure is about the hand-over, not the log.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    double bare = 0;
    {
        FakeService service("");
        auto client = service.connectClient();
        BareCounter counter;
        client->addNotificationObserver<BareCounter, NtfEvent>(&counter, &BareCounter::onEvent);
        bare = rate(service, [&counter] { return counter.seen.load() >= Count; });
        // The counter is destroyed before the client, so the observer has to be removed while both
        // exist.
        client->removeNotificationObserver<BareCounter, NtfEvent>(&counter, &BareCounter::onEvent);
    }
    double centre = 0;
    {
        FakeService service("");
        auto client = service.connectClient();
        NotificationCenter center(client.get());
        // A plain int is enough: the signal is emitted from closures that run on the main thread,
        // where done() reads it too.
        int seen = 0;
        QObject::connect(&center, &NotificationCenter::urlNotify, [&seen] { ++seen; });
        addNotificationObservers(*client, center);
        centre = rate(service, [&seen] { return seen >= Count; });
        // The centre goes out of scope before the client, so its observers are removed first.
        removeNotificationObservers(*client, center);
    }
    std::printf("notification_bench: %d URL events\n", Count);
    std::printf("  through the notification centre: %.0f notifications/s\n", centre);
    std::printf("  bare observer (reference):       %.0f notifications/s\n", bare);
    std::printf("  ratio centre/bare: %.2f\n", bare > 0 ? centre / bare : 0.0);
    return 0;
}
