/*
 * Cross-casts Qt's application instance to the interface; a failed cast gives null.
 */
#include "app/IApplication.h"

#include <QCoreApplication>

namespace Tivor::Gui {

IApplication* IApplication::current()
{
    return dynamic_cast<IApplication*>(QCoreApplication::instance());
}

} // namespace Tivor::Gui
