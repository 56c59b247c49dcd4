/*
 * Decides whether a dynamic value fits a configuration type by trying the conversion and dropping
 * the result. Strings meant as unsigned integers, and lists of them, go through the project's own
 * parsers instead of Poco's conversion.
 */
#include "Tivor/Configuration/ConfigurationTypeValidator.h"

#include "ConfigurationLists.h"

#include <Poco/Exception.h>

namespace Tivor::Configuration {

template <typename T>
bool ConfigurationTypeValidator::_validate(const Poco::Dynamic::Var& value) const
{
    // A Poco exception means the value does not fit; other exceptions pass to the caller.
    try {
        (void)value.convert<T>();
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

bool ConfigurationTypeValidator::validate(CONFIG_VALUE_TYPE type, const Poco::Dynamic::Var& value) const
{
    switch (type) {
    case TYPE_UINT64:
        if (value.isString()) {
            Poco::UInt64 number = 0;
            return tryParseUInt64(value.extract<std::string>(), number);
        }
        return _validate<Poco::UInt64>(value);
    case TYPE_BOOL:
        return _validate<bool>(value);
    case TYPE_STRING:
        return _validate<std::string>(value);
    case TYPE_DOUBLE:
        return _validate<double>(value);
    case TYPE_STRING_LIST:
        return true;
    case TYPE_UINT64_LIST: {
        std::string text;
        try {
            // A value that is not a string is split by its text form, so the number 42 is treated
            // as "42".
            text = value.convert<std::string>();
        } catch (const Poco::Exception&) {
            return false;
        }
        std::vector<Poco::UInt64> numbers;
        return splitUInt64List(text, numbers);
    }
    }
    return false;
}

} // namespace Tivor::Configuration
