#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Tivor::BLLibrary {

// Where a value of the decision tree comes from.
enum mv_type_t : int32_t {
    MV_UNSET = 1,
    MV_CONSTANT = 2,
    MV_CFG = 3,
    MV_PARAM = 4,
    MV_LIST = 5,
};

// Which representation of a value is valid.
enum mv_subtype_t : int32_t {
    MV_UNRESOLVED = 1,
    MV_STRING = 2,
    MV_UINT32 = 3,
    MV_DOUBLE = 4,
    MV_BOOL = 5,
};

// One operand of a decision-tree condition: a literal, a configuration key, a sample
// property key or a list of literals. All representations are kept side by side; the
// subtype says which one holds. Plain data: copied deeply, never shared.
class MultiValue {
public:
    MultiValue() = default;
    MultiValue(const char* text, mv_type_t type, mv_subtype_t subtype);
    MultiValue(const std::string& text, mv_type_t type, mv_subtype_t subtype);
    MultiValue(int number, mv_type_t type, mv_subtype_t subtype);
    MultiValue(double number, mv_type_t type, mv_subtype_t subtype);
    MultiValue(bool flag, mv_type_t type, mv_subtype_t subtype);
    explicit MultiValue(const std::vector<MultiValue>& list);

    mv_type_t type() const { return _type; }
    mv_subtype_t subtype() const { return _subtype; }

    // One representation as it is stored, without conversion or check.
    template <typename T>
    T value() const;

private:
    mv_type_t _type = MV_UNSET;
    mv_subtype_t _subtype = MV_UNRESOLVED;
    std::string _text;
    union Scalar {
        int32_t integer;
        double real;
        bool flag;
    } _scalar{0};
    std::vector<MultiValue> _list;
};

template <>
inline std::string MultiValue::value<std::string>() const
{
    return _text;
}
template <>
inline const std::string& MultiValue::value<const std::string&>() const
{
    return _text;
}
template <>
inline int MultiValue::value<int>() const
{
    return _scalar.integer;
}
template <>
inline double MultiValue::value<double>() const
{
    return _scalar.real;
}
template <>
inline bool MultiValue::value<bool>() const
{
    return _scalar.flag;
}
template <>
inline std::vector<MultiValue> MultiValue::value<std::vector<MultiValue>>() const
{
    return _list;
}
template <>
inline const std::vector<MultiValue>& MultiValue::value<const std::vector<MultiValue>&>() const
{
    return _list;
}

// The four comparisons of the tree's conditions ("equal", "less_than", "greater_than",
// "is"). Values of different types or subtypes never compare.
class MultiValueOperators {
public:
    static bool equal(const MultiValue& left, const MultiValue& right);
    static bool less(const MultiValue& left, const MultiValue& right);
    static bool greater(const MultiValue& left, const MultiValue& right);
    // The left value equals one element of the right list.
    static bool is(const MultiValue& left, const MultiValue& right);
};

// "type:<n> subtype:<n>:" then the elements of a list, or the valid representation and a blank;
// a text escaped as for a log line, the only place this form goes.
void print_multivalue(std::ostream& out, const MultiValue& value);
std::ostream& operator<<(std::ostream& out, const MultiValue& value);

} // namespace Tivor::BLLibrary
