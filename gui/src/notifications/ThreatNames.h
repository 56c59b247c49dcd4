#pragma once

#include <QString>

namespace Tivor::Gui {

// The display name of a threat category (an event's malware subtype), or "Threat type <n>"
// for a category the table lacks.
QString threatCategoryName(int code);

} // namespace Tivor::Gui
