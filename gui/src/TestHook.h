#pragma once
// Built only with HX_TEST_HOOKS: on SIGUSR1 the GUI writes what a user would see to the file
// HX_GUI_TEST_DUMP names, one line per visible top-level window
// ("window\t<title>\t<x>,<y>,<w>,<h>") and per visible text ("text\t<window title>\t<text>").

#include <QObject>

namespace Tivor::Gui {

class TestHook : public QObject {
    Q_OBJECT
public:
    // In main, before any thread exists.
    static void blockInThisProcess();

    explicit TestHook(QObject* parent = nullptr);

    static QString visibleDump();

private:
    void writeDump();
};

} // namespace Tivor::Gui
