/*
 * Gives read-only access, by reference, to a string-to-string lookup map.
 */
#pragma once

#include <QMap>
#include <QString>

namespace Tivor::Gui {

const QMap<QString, QString>& countryNames();

} // namespace Tivor::Gui
