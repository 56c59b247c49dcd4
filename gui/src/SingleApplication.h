#pragma once

#include <QApplication>
#include <QStringList>

#include <memory>

namespace Tivor::Gui {

class SingleApplicationPrivate;

// One GUI per user. The first launch holds a lock file and listens on a local socket beside it
// in the user's runtime folder; a later launch hands its command line over that socket and
// ends inside this constructor (0 when handed over, 1 when the running one did not answer).
class SingleApplication : public QApplication {
    Q_OBJECT
public:
    SingleApplication(int& argc, char** argv);
    ~SingleApplication() override;

    // "<uid><organisation><application>" without characters outside [\w\-. ].
    static QString serverName();
    // $XDG_RUNTIME_DIR as Qt checks it, else /tmp.
    static QString runtimeFolder();

signals:
    void showUp();
    void handleArgs(QStringList argv);

private slots:
    void slotConnectionEstablished();

private:
    std::unique_ptr<SingleApplicationPrivate> d;
};

} // namespace Tivor::Gui
