// Registration of every option of the table in ConfigurationOptions.inc.

#include "Tivor/Configuration/ConfigurationManager.h"

namespace Tivor::Configuration {

namespace {

// Marks an option whose factory value is kept in the secrets file.
struct FromSecrets {};

// Converts implicitly from each kind of value a table row passes. The const char* constructor is
// essential: without it a text literal would decay to a pointer and become true through the bool
// constructor.
struct Default {
    Default(bool flag) : value(flag) {}
    Default(int number) : value(number) {}
    Default(const char* text) : value(std::string(text)) {}
    Default(FromSecrets) : value(std::string()), fromSecrets(true) {}

    Poco::Dynamic::Var value;
    // Set by the FromSecrets constructor alone; it makes add() record the key in
    // _secretDefaultKeys.
    bool fromSecrets = false;
};

} // namespace

// Defines the row macros and then includes the table, so that its rows become statements of this
// body and can use the local constants and add().
void ConfigurationManager::initConfig()
{
    // Names the table uses for types and profile masks.
    constexpr CONFIG_VALUE_TYPE UINT64 = TYPE_UINT64;
    constexpr CONFIG_VALUE_TYPE BOOL = TYPE_BOOL;
    constexpr CONFIG_VALUE_TYPE TEXT = TYPE_STRING;
    constexpr CONFIG_VALUE_TYPE TEXT_LIST = TYPE_STRING_LIST;
    constexpr CONFIG_VALUE_TYPE UINT64_LIST = TYPE_UINT64_LIST;
    // One bit per profile, so a row can join profiles with |; add() tests the same bits.
    constexpr unsigned P_DEFAULT = 1U << PROFILE_DEFAULT;
    constexpr unsigned P_ON_EXEC = 1U << PROFILE_ON_EXEC;
    constexpr unsigned P_ON_ACCESS = 1U << PROFILE_ON_ACCESS;
    constexpr unsigned P_ON_DEMAND = 1U << PROFILE_ON_DEMAND;
    constexpr unsigned P_PERMANENT_PROTECTION = 1U << PROFILE_PERMANENT_PROTECTION;
    constexpr unsigned P_ON_PREFETCH = 1U << PROFILE_ON_PREFETCH;
    constexpr unsigned P_ALL = P_DEFAULT | P_ON_EXEC | P_ON_ACCESS | P_ON_DEMAND | P_PERMANENT_PROTECTION | P_ON_PREFETCH;
    constexpr unsigned P_ALL_BUT_PERMANENT_PROTECTION = P_ALL & ~P_PERMANENT_PROTECTION;

    // Type, flag and description of the option last named, for its HX_MORE rows.
    CONFIG_VALUE_TYPE lastType = TYPE_STRING;
    bool lastFlag = false;
    std::string lastDescription;

    const auto add = [this](const std::string& key, unsigned profiles, const Default& value, CONFIG_VALUE_TYPE type,
                            bool flag, const std::string& description) {
        if (value.fromSecrets)
            _secretDefaultKeys.insert(key);
        // Relies on the enumerators from PROFILE_DEFAULT to PROFILE_ON_PREFETCH being contiguous.
        // A profile numbered after PROFILE_ON_PREFETCH would be skipped until this bound is moved.
        for (int profile = PROFILE_DEFAULT; profile <= PROFILE_ON_PREFETCH; ++profile) {
            if ((profiles & (1U << profile)) == 0)
                continue;
            const std::string path = getKeyValueXPath(static_cast<CONFIG_PROFILE>(profile), key, PROP_USER_VALUE);
            // A later row for the same key and profile replaces the earlier one. A row with
            // P_DEFAULT | P_ON_ACCESS makes two entries of equal content under two paths.
            _options.insert_or_assign(path, ConfigOptionInfo(value.value, type, flag, description, 0));
        }
    };

#define HX_FROM_SECRETS FromSecrets{}
#define HX_OPTION(ident, key, type, flag, description, profiles, value)                                              \
    lastType = type;                                                                                               \
    lastFlag = (flag) != 0;                                                                                        \
    lastDescription = description;                                                                                 \
    add(ident, profiles, Default(value), lastType, lastFlag, lastDescription);
// Takes type, flag and description from the nearest HX_OPTION above, so the order of rows in the
// table matters.
#define HX_MORE(ident, profiles, value) add(ident, profiles, Default(value), lastType, lastFlag, lastDescription);
#include "Tivor/Configuration/ConfigurationOptions.inc"
#undef HX_MORE
#undef HX_OPTION
#undef HX_FROM_SECRETS
}

} // namespace Tivor::Configuration
