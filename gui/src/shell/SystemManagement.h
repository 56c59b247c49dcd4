#pragma once

#include <QObject>

namespace Tivor::Gui {

// What the console asks of the operating system: start the kernel module or the service,
// restart the computer, and read the state of the product's system extension.
class SystemManagement : public QObject {
    Q_OBJECT
public:
    enum LOAD_ARGUMENTS {
        LOAD_KEXT = 0,
        START_SERVICE = 1,
        CALL_SYS_WIND_GENERAL = 2,
        CALL_SYS_WIND_FDA = 3,
    };
    Q_ENUM(LOAD_ARGUMENTS)

    enum SEXT_STATUS {
        SEXT_WAITING_FOR_APPROVAL = 0,
        SEXT_ACTIVE = 1,
        SEXT_NOT_FOUND = 2,
    };
    Q_ENUM(SEXT_STATUS)

    static constexpr int DefaultListingWaitMs = 30000;

    explicit SystemManagement(QObject* parent = nullptr);

    static void restartSystem();
    // The command's exit status (0 success); -1 when it cannot be started.
    static int performSysCom(LOAD_ARGUMENTS command);
    static SEXT_STATUS getSextStatus();
    // The state a listing's text gives the product's system extension.
    static SEXT_STATUS parseSextListing(const QString& listing);

    // Tests shorten the waits for the listing tool's start and end.
    static void setListingWaits(int startMs, int finishMs);
};

} // namespace Tivor::Gui
