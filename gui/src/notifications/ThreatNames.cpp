/*
 * Turns a numeric threat category into its English display name through one lookup table. The
 * table is built on the first call and then shared, unchanged, by later ones. A code without an
 * entry still yields a text that contains the number, so the caller never gets an empty name.
 */
#include "ThreatNames.h"

#include <QHash>

namespace Tivor::Gui {

namespace {

// 102 and 110 share a name, as do 112 and 201: the service reports both codes.
const QHash<int, QString>& threatCategoryNames()
{
    // A function-local static is initialised once even when threads race for the first call. Codes
    // are keys and must be unique, while names may repeat: 21 to 26 all give the same text, as do
    // 31 and 32.
    static const QHash<int, QString> names = {
        {0, QStringLiteral("Uncategorized item")},
        {101, QStringLiteral("Virus")},
        {102, QStringLiteral("Worm")},
        {103, QStringLiteral("Trojan")},
        {104, QStringLiteral("Password-stealer Trojan")},
        {105, QStringLiteral("Dialer")},
        {106, QStringLiteral("Joke")},
        {107, QStringLiteral("Security Risk")},
        {108, QStringLiteral("Spyware")},
        {109, QStringLiteral("Adware")},
        {110, QStringLiteral("Worm")},
        {111, QStringLiteral("Cookie")},
        {112, QStringLiteral("Potentially unwanted program")},
        {113, QStringLiteral("Hacking Tool")},
        {114, QStringLiteral("Vulnerability")},
        {115, QStringLiteral("Overlarge file")},
        {116, QStringLiteral("File with excessive compression ratio")},
        {117, QStringLiteral("Possible QIVAPI_DET container")},
        {118, QStringLiteral("False threat")},
        {119, QStringLiteral("Phising")},
        {120, QStringLiteral("Rootkit")},
        {121, QStringLiteral("Backdoor Trojan")},
        {122, QStringLiteral("Virus creation tool")},
        {123, QStringLiteral("URL with QIVAPI_DET")},
        {201, QStringLiteral("Potentially unwanted program")},
        {202, QStringLiteral("Toolbar")},
        {203, QStringLiteral("Network management tool")},
        {21, QStringLiteral("Suspicious item")},
        {22, QStringLiteral("Suspicious item")},
        {23, QStringLiteral("Suspicious item")},
        {24, QStringLiteral("Suspicious item")},
        {25, QStringLiteral("Suspicious item")},
        {26, QStringLiteral("Suspicious item")},
        {31, QStringLiteral("Harmless item")},
        {32, QStringLiteral("Harmless item")},
    };
    return names;
}

} // namespace

QString threatCategoryName(int code)
{
    const auto& names = threatCategoryNames();
    // 103 finds "Trojan"; 200 has no entry and gives "Threat type 200". 0 is an entry of its own,
    // not the fallback.
    const auto found = names.constFind(code);
    return found != names.constEnd() ? *found : QStringLiteral("Threat type ") + QString::number(code);
}

} // namespace Tivor::Gui
