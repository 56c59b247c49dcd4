/*
 * Runs rule trees as a visitor: an if node resolves both operands, looks up its operator by name
 * and visits one of its child lists, while set and restore nodes change the default profile.
 * Operand text goes through parseArg, which gives a typed value, or an empty one for text it
 * cannot resolve; the operators and the set conversions each have their own rule for empty values.
 * Lists are held as a vector of Var wherever they come from, so list keys and list literals
 * compare alike. Definitions must be set before the rules that use them are visited.
 */
#include "Tivor/PBM/ExpressionEvaluator.h"

#include "Tivor/Configuration/ConfigurationKeys.h"

#include <Poco/Exception.h>
#include <Poco/String.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <functional>
#include <typeinfo>

namespace Tivor::PBM {

using Configuration::IConfigurationManager;
using Poco::Dynamic::Var;
using VarList = std::vector<Var>;

namespace {

constexpr auto Default = IConfigurationManager::PROFILE_DEFAULT;
const std::string Redacted = "<redacted>";

log4cplus::Logger pbmLogger()
{
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("PBM"));
    return logger;
}

// Only a vector of Var counts as a list; a vector of plain strings or numbers would not, which is
// why listOf wraps each item.
bool isList(const Var& value)
{
    return !value.isEmpty() && value.type() == typeid(VarList);
}

// The value's JSON text, or "<redacted>" when it comes from a secret key.
std::string loggable(const std::string& operand, const Var& value)
{
    // The operand is trimmed because parseArg trims it too: " proxy.password " reads the same key
    // and must be hidden as well.
    if (Configuration::isSecretKey(Poco::trim(operand)))
        return Redacted;
    // A value that has no text form gives "?" instead of letting a trace message stop the rule.
    try {
        return Var::toString(value);
    } catch (const Poco::Exception&) {
        return "?";
    }
}

template <typename T>
Var listOf(const std::vector<T>& items)
{
    VarList result;
    result.reserve(items.size());
    for (const auto& item : items)
        result.emplace_back(item);
    return result;
}

// Items of a value written to a list key; an empty value is an empty list.
template <typename T>
std::vector<T> convertList(const Var& value)
{
    std::vector<T> result;
    if (value.isEmpty())
        return result;
    // A single item is not taken as a list of one: it has to be written as [x], otherwise the set
    // fails.
    if (!isList(value))
        throw Poco::BadCastException("value is not a list");
    // An item that could not be resolved is empty, and converting it throws, so one bad item fails
    // the whole list.
    for (const Var& item : value.extract<VarList>())
        result.push_back(item.convert<T>());
    return result;
}

// Splits at every comma, keeping empty pieces; no text gives no pieces.
std::vector<std::string> splitItems(const std::string& text)
{
    // Quotes have no meaning here: "'a,b'" gives the pieces "'a" and "b'". A trailing comma gives
    // a last empty piece, so "a," yields "a" and "".
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return pieces;
}

} // namespace

ExpressionEvaluator::ExpressionEvaluator(IConfigurationManager& configuration) : _configuration(configuration)
{
    // Var compares two filled values by their text, so the number 5 equals the string "5", but
    // true does not equal 1. Two empty values are equal, and an empty one differs from any filled
    // one.
    const auto equal = [](const Var& left, const Var& right) { return left == right; };
    const auto in = [equal](const Var& left, const Var& right) {
        // A right side that is no list makes "in" false without an error, and therefore "!in"
        // true.
        if (!isList(right))
            return false;
        for (const Var& item : right.extract<VarList>()) {
            if (equal(left, item))
                return true;
        }
        return false;
    };
    _operators["equal"] = equal;
    _operators["!equal"] = [equal](const Var& l, const Var& r) { return !equal(l, r); };
    _operators["in"] = in;
    _operators["!in"] = [in](const Var& l, const Var& r) { return !in(l, r); };
    _operators["or"] = [](const Var& l, const Var& r) {
        // An empty operand on either side gives false before anything is converted. A list has no
        // bool conversion and throws, which the if visit turns into a false condition.
        return !l.isEmpty() && !r.isEmpty() && (l.convert<bool>() || r.convert<bool>());
    };
    _operators["and"] = [](const Var& l, const Var& r) {
        return !l.isEmpty() && !r.isEmpty() && l.convert<bool>() && r.convert<bool>();
    };
}

void ExpressionEvaluator::setDefinitions(const std::map<std::string, std::string>& definitions)
{
    _definitions = definitions;
}

Poco::DynamicAny ExpressionEvaluator::parseArg(std::string text)
{
    // Each operand starts with a fresh set, so using a definition in one operand does not make it
    // look like a cycle in the next.
    std::set<std::string> seen;
    return parseArg(text, seen);
}

Poco::DynamicAny ExpressionEvaluator::keyValue(const std::string& operand, const std::string& key)
{
    Configuration::CONFIG_VALUE_TYPE type;
    // Without a type there is no way to choose a getter; the operand then counts as unknown and
    // the caller gets an empty value.
    if (!_configuration.getKeyType(Default, key, type)) {
        LOG4CPLUS_ERROR(pbmLogger(), "Failed to get type of key " << operand);
        return {};
    }
    switch (type) {
    case Configuration::TYPE_UINT64:
        return _configuration.getUInt64(Default, key, false);
    case Configuration::TYPE_BOOL:
        return _configuration.getBool(Default, key, false);
    case Configuration::TYPE_STRING:
        return _configuration.getString(Default, key, false);
    case Configuration::TYPE_DOUBLE:
        return _configuration.getDouble(Default, key, false);
    // List keys read like list literals, item by item.
    case Configuration::TYPE_STRING_LIST:
        return listOf(_configuration.getStringList(Default, key, false));
    case Configuration::TYPE_UINT64_LIST:
        return listOf(_configuration.getUInt64List(Default, key, false));
    }
    LOG4CPLUS_ERROR(pbmLogger(), "Failed to get type of key " << operand);
    return {};
}

// Resolves an operand in a fixed order: list, key, definition, quoted text, bool, number. An
// earlier match hides a later one, so an existing key wins over a definition of the same name, and
// a definition wins over a literal with the same text.
Poco::DynamicAny ExpressionEvaluator::parseArg(const std::string& text, std::set<std::string>& definitionsSeen)
{
    const std::string s = Poco::trim(text);

    // The length test keeps a lone bracket from counting as a list.
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
        VarList items;
        for (const std::string& piece : splitItems(s.substr(1, s.size() - 2))) {
            // Each item gets its own copy: [x, x] may use x twice, yet a definition already passed
            // on the way to this list is still caught as a cycle.
            std::set<std::string> seen = definitionsSeen;
            items.push_back(parseArg(piece, seen));
        }
        return items;
    }

    if (_configuration.isKeyExists(Default, s))
        return keyValue(text, s);

    const auto definition = _definitions.find(s);
    // A definition whose value is its own name is skipped and the text is read as a literal, so
    // "7" defined as "7" still gives the number 7.
    if (definition != _definitions.end() && definition->second != s) {
        // A definition met again within one operand is a cycle: the operand is unknown.
        if (!definitionsSeen.insert(s).second) {
            LOG4CPLUS_ERROR(pbmLogger(), "UNKNOWN TYPE for expresion " << text);
            return {};
        }
        return parseArg(definition->second, definitionsSeen);
    }

    // A lone quote is both first and last character, so it gets here as well and reads as empty
    // text.
    if (!s.empty() && s.front() == '\'' && s.back() == '\'')
        return s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string();
    if (s == "true")
        return true;
    if (s == "false")
        return false;
    const Var literal(s);
    // Unsigned comes before double because whole numbers convert to both: "007" becomes 7 as
    // UInt64, while "-1" and "2.5" fail that conversion and become doubles.
    if (isType<Poco::UInt64>(literal))
        return literal.convert<Poco::UInt64>();
    if (isType<double>(literal))
        return literal.convert<double>();
    LOG4CPLUS_ERROR(pbmLogger(), "UNKNOWN TYPE for expresion " << text);
    return {};
}

void ExpressionEvaluator::visit(IfExpression* expression)
{
    const Var left = parseArg(expression->left());
    const Var right = parseArg(expression->right());
    bool result = false;
    // An unknown operator or a failed conversion makes the condition false, so the else children
    // run. Only the comparison is covered: an exception from a child action leaves this visit and
    // skips the children after it.
    try {
        const auto op = _operators.find(expression->op());
        if (op == _operators.end())
            throw Poco::NotFoundException(expression->op());
        result = op->second(left, right);
    } catch (...) {
        LOG4CPLUS_ERROR(pbmLogger(), "error parsing " << expression->left() << " " << expression->op() << " "
                                                      << expression->right() << " expresion");
        result = false;
    }
    LOG4CPLUS_TRACE(pbmLogger(), "IF " << expression->left() << "(" << loggable(expression->left(), left) << ") "
                                       << expression->op() << " " << expression->right() << "("
                                       << loggable(expression->right(), right) << ") = " << (result ? 1 : 0));
    // Both operands were read before the first child runs, so a child that writes one of those
    // keys does not change the branch taken.
    for (Expression* child : result ? expression->bodyChildren() : expression->elseChildren())
        child->accept(*this);
}

void ExpressionEvaluator::visit(SetExpression* expression)
{
    const std::string& key = expression->name();
    const Var value = parseArg(expression->value());
    // The value is hidden when the key written is secret, and also when the operand itself names a
    // secret key.
    LOG4CPLUS_TRACE(pbmLogger(), "    set " << key << " value = "
                                          << (Configuration::isSecretKey(key) ? Redacted
                                                                              : loggable(expression->value(), value)));
    Configuration::CONFIG_VALUE_TYPE type;
    if (!_configuration.getKeyType(Default, key, type)) {
        LOG4CPLUS_ERROR(pbmLogger(), "Failed to set " << key);
        return;
    }

    // The value is converted before the key is locked: a value that does not fit must
    // not leave the key locked without a locked value.
    std::function<void()> write;
    switch (type) {
    case Configuration::TYPE_UINT64: {
        // Converting an empty value throws, so an unknown operand fails the set for scalar types;
        // for list types convertList turns it into an empty list instead.
        const auto converted = value.convert<Poco::UInt64>();
        // The converted value is captured by copy because it ends with this case block; the key is
        // captured by reference, as the expression outlives the call to write.
        write = [&, converted] { _configuration.setUInt64(Default, key, converted, true, false); };
        break;
    }
    case Configuration::TYPE_BOOL: {
        const auto converted = value.convert<bool>();
        write = [&, converted] { _configuration.setBool(Default, key, converted, true, false); };
        break;
    }
    case Configuration::TYPE_STRING: {
        const auto converted = value.convert<std::string>();
        write = [&, converted] { _configuration.setString(Default, key, converted, true, false); };
        break;
    }
    case Configuration::TYPE_DOUBLE: {
        const auto converted = value.convert<double>();
        write = [&, converted] { _configuration.setDouble(Default, key, converted, true, false); };
        break;
    }
    case Configuration::TYPE_STRING_LIST: {
        const auto converted = convertList<std::string>(value);
        write = [&, converted] { _configuration.setStringList(Default, key, converted, true, false); };
        break;
    }
    case Configuration::TYPE_UINT64_LIST: {
        const auto converted = convertList<Poco::UInt64>(value);
        write = [&, converted] { _configuration.setUInt64List(Default, key, converted, true, false); };
        break;
    }
    default:
        LOG4CPLUS_ERROR(pbmLogger(), "Failed to set " << key);
        return;
    }
    // The match is exact: "LOCK" or "user" writes the key without locking it.
    if (expression->mode() == "lock")
        _configuration.lockKey(Default, key);
    write();
}

void ExpressionEvaluator::visit(RestoreExpression* expression)
{
    LOG4CPLUS_TRACE(pbmLogger(), "    restore " << expression->name());
    _configuration.unlockKey(Default, expression->name());
}

} // namespace Tivor::PBM
