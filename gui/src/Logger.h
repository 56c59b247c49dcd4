#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <string>

namespace Tivor::ServiceAPI {
class ServiceAPIClient;
}

namespace Tivor::Gui {

// The GUI's log file. Its threshold is not configured here: the service keeps a level for the
// module "hx_gui" among its own, and until that level is known nothing is written.
class Logger : public QObject {
    Q_OBJECT
public:
    static constexpr const char* GuiModuleName = "hx_gui";
    // The service's scale: 0 trace … 6 off.
    static constexpr int InitialThreshold = 6;

    static Logger* instance();
    // <application-local data folder>/hx_gui.log, the folder made on the way; empty when the
    // platform gives no such folder.
    static QString logFilePath();
    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    static int threshold();

    // Asks the service for its module levels (waiting up to 10 s) and takes the GUI's.
    static void updateLoggerState(ServiceAPI::ServiceAPIClient* client);

    // The level of the item named exactly "hx_gui" in "name:level,…"; nothing, with the
    // reason in problem (empty when there is nothing to say), when there is none to take.
    static std::optional<int> guiLevelFrom(const std::string& configuration, std::string& problem);

public slots:
    void setLoggerState(int level);

private:
    Logger() = default;
};

} // namespace Tivor::Gui
