#pragma once

#include <QString>
#include <QtGlobal>

namespace Tivor::Gui {

// A setting that test builds may take from the environment (gui/README.md lists them);
// shipped builds always use the standard value.
inline QString testOverridable(const char* variable, const char* standard)
{
#ifdef HX_TEST_HOOKS
    const QString overridden = qEnvironmentVariable(variable);
    if (!overridden.isEmpty()) {
        return overridden;
    }
#else
    Q_UNUSED(variable)
#endif
    return QString::fromLatin1(standard);
}

} // namespace Tivor::Gui
