#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace Tivor::Gui {

// The service's time stamps: 100 ns ticks since the start of the Gregorian calendar (UTC),
// shown in local time; units below a millisecond are dropped.
inline QDateTime fromGregorianTicks(quint64 ticks)
{
    const QDateTime epoch(QDate(1582, 10, 15), QTime(0, 0), Qt::UTC);
    return epoch.addMSecs(static_cast<qint64>(ticks / 10000)).toLocalTime();
}

} // namespace Tivor::Gui
