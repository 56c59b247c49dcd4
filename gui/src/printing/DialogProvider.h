#pragma once

#include <QString>

class QPrinter;

namespace Tivor::Gui {

// The modal dialogs and the printer output of a report: the system's own by default, a
// scripted stand-in in tests (a chosen name, an accepted dialog, a PDF file for a printer).
class DialogProvider {
public:
    virtual ~DialogProvider() = default;

    // The file name chosen in the save dialog; empty when the user cancelled.
    virtual QString saveFileName(const QString& caption, const QString& filter) = 0;
    // Where the printer's pages go, before the dialog runs: the system's printer.
    virtual void choosePrinterOutput(QPrinter& printer) = 0;
    // Runs the print dialog for the printer; true when the user accepted it.
    virtual bool acceptPrint(QPrinter& printer) = 0;
};

// The system's save and print dialogs, without parent, and its native printer.
class SystemDialogs : public DialogProvider {
public:
    QString saveFileName(const QString& caption, const QString& filter) override;
    void choosePrinterOutput(QPrinter& printer) override;
    bool acceptPrint(QPrinter& printer) override;
};

} // namespace Tivor::Gui
