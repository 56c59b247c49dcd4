/*
 * Builds values that carry a type, a subtype and a text, number, flag or list, then compares and
 * prints them. The constructors store what they are given, and the subtype later decides which
 * stored member is read. Comparisons answer false unless both sides have the same type and
 * subtype, so a false result does not imply its opposite. List membership is built on equality,
 * and printing calls itself for a list's elements.
 */
#include "Tivor/BLLibrary/MultiValue.h"

#include "Tivor/Base/LogText.h"

#include <cstring>

namespace Tivor::BLLibrary {

// A null text becomes an empty string, since constructing std::string from a null pointer is
// undefined.
MultiValue::MultiValue(const char* text, mv_type_t type, mv_subtype_t subtype)
    : _type(type), _subtype(subtype), _text(text != nullptr ? text : "")
{
}

MultiValue::MultiValue(const std::string& text, mv_type_t type, mv_subtype_t subtype)
    : _type(type), _subtype(subtype), _text(text)
{
}

// The subtype is not checked against the argument: the caller must pass the one that matches the
// member set here for the number to be compared or printed.
MultiValue::MultiValue(int number, mv_type_t type, mv_subtype_t subtype) : _type(type), _subtype(subtype)
{
    _scalar.integer = number;
}

MultiValue::MultiValue(double number, mv_type_t type, mv_subtype_t subtype) : _type(type), _subtype(subtype)
{
    _scalar.real = number;
}

MultiValue::MultiValue(bool flag, mv_type_t type, mv_subtype_t subtype) : _type(type), _subtype(subtype)
{
    _scalar.flag = flag;
}

MultiValue::MultiValue(const std::vector<MultiValue>& list) : _type(MV_LIST), _subtype(MV_UNRESOLVED), _list(list)
{
}

namespace {

bool comparable(const MultiValue& left, const MultiValue& right)
{
    // The type must match too, so an MV_CFG string "x" does not equal an MV_CONSTANT string "x".
    return left.type() == right.type() && left.type() != MV_UNSET && left.type() != MV_LIST &&
           left.subtype() == right.subtype();
}

// Bytewise, bytes unsigned; a prefix is less than the longer text.
int compareText(const std::string& left, const std::string& right)
{
    const size_t common = std::min(left.size(), right.size());
    // Decides only when the shared bytes differ: "ab" and "abc" tie over two bytes, then the
    // lengths 2 and 3 give -1.
    const int bytes = std::memcmp(left.data(), right.data(), common);
    if (bytes != 0)
        return bytes;
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

} // namespace

bool MultiValueOperators::equal(const MultiValue& left, const MultiValue& right)
{
    if (!comparable(left, right))
        return false;
    switch (left.subtype()) {
    case MV_STRING:
        return left.value<const std::string&>() == right.value<const std::string&>();
    case MV_UINT32:
        return left.value<int>() == right.value<int>();
    case MV_DOUBLE:
        return left.value<double>() == right.value<double>();
    case MV_BOOL:
        return left.value<bool>() == right.value<bool>();
    default:
        return false;
    }
}

// Flags and unresolved values have no order: for true and false neither less nor greater holds,
// though they are unequal.
bool MultiValueOperators::less(const MultiValue& left, const MultiValue& right)
{
    if (!comparable(left, right))
        return false;
    switch (left.subtype()) {
    case MV_STRING:
        return compareText(left.value<const std::string&>(), right.value<const std::string&>()) < 0;
    case MV_UINT32:
        return left.value<int>() < right.value<int>();
    case MV_DOUBLE:
        return left.value<double>() < right.value<double>();
    default:
        return false;
    }
}

bool MultiValueOperators::greater(const MultiValue& left, const MultiValue& right)
{
    if (!comparable(left, right))
        return false;
    switch (left.subtype()) {
    case MV_STRING:
        return compareText(left.value<const std::string&>(), right.value<const std::string&>()) > 0;
    case MV_UINT32:
        return left.value<int>() > right.value<int>();
    case MV_DOUBLE:
        return left.value<double>() > right.value<double>();
    default:
        return false;
    }
}

bool MultiValueOperators::is(const MultiValue& left, const MultiValue& right)
{
    if (right.type() != MV_LIST || left.type() == MV_LIST)
        return false;
    // Elements go through equal, so a nested list or an element of another type or subtype is
    // passed over.
    for (const MultiValue& element : right.value<const std::vector<MultiValue>&>()) {
        if (equal(left, element))
            return true;
    }
    return false;
}

void print_multivalue(std::ostream& out, const MultiValue& value)
{
    out << "type:" << static_cast<int>(value.type()) << " subtype:" << static_cast<int>(value.subtype()) << ":";
    if (value.type() == MV_LIST) {
        for (const MultiValue& element : value.value<const std::vector<MultiValue>&>())
            print_multivalue(out, element);
        // Elements write their own trailing spaces, so the list adds none.
        return;
    }
    switch (value.subtype()) {
    case MV_STRING:
        out << logSafe(value.value<const std::string&>());
        break;
    case MV_UINT32:
        out << value.value<int>();
        break;
    case MV_DOUBLE:
        out << value.value<double>();
        break;
    case MV_BOOL:
        out << value.value<bool>();
        break;
    default:
        out << "UNRESOLVED";
        break;
    }
    out << ' ';
}

std::ostream& operator<<(std::ostream& out, const MultiValue& value)
{
    print_multivalue(out, value);
    return out;
}

} // namespace Tivor::BLLibrary
