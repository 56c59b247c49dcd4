/*
 * Runs Qt's modal save and print dialogs and reduces their outcomes to a file name or a yes/no
 * answer, with the printer itself changed in place.
 */
#include "DialogProvider.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace Tivor::Gui {

QString SystemDialogs::saveFileName(const QString& caption, const QString& filter)
{
    // The dialog reads this argument to preselect a filter and writes the user's choice back, so
    // it needs a modifiable copy.
    QString selected = filter;
    return QFileDialog::getSaveFileName(nullptr, caption, QString(), filter, &selected);
}

void SystemDialogs::choosePrinterOutput(QPrinter& printer)
{
    printer.setOutputFormat(QPrinter::NativeFormat);
}

bool SystemDialogs::acceptPrint(QPrinter& printer)
{
    QPrintDialog dialog(&printer, nullptr);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace Tivor::Gui
