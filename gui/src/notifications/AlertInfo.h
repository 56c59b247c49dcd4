#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

#include <string>

namespace Tivor::Gui {

// One alert of the notification centre: what its pop-up shows and which of the centre's slots
// takes the answer.
struct AlertInfo {
    AlertInfo(int alertId, int alertKind, int timeoutMs, const QString& slot)
        : id(alertId), kind(alertKind), timeout(timeoutMs), resultSlot(slot)
    {
    }

    static constexpr int Information = 0;
    static constexpr int Question = 1;

    int id;
    int kind;
    // Milliseconds; 0 leaves the pop-up up until the user closes it.
    int timeout;
    QString title;
    QString text;
    QString details;
    // The client whose user event raised the alert, to which the answer goes back.
    std::string origin;
    QString resultSlot;
    QVector<QString> buttons;
    QString defaultButton;
    QDateTime time;
};

} // namespace Tivor::Gui
