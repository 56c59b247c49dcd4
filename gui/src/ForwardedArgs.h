#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace Tivor::Gui {

// The command line a second launch hands to the running instance: QDataStream's string list
// in the stream version of Qt 5.6, one message per connection.
QByteArray encodeForwardedArgs(const QStringList& arguments);
// The last whole message in the bytes, or nothing when none decodes.
std::optional<QStringList> decodeForwardedArgs(const QByteArray& bytes);

} // namespace Tivor::Gui
