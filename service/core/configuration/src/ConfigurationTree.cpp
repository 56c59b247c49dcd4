#include "Tivor/Configuration/ConfigurationTree.h"

#include <Poco/JSON/Stringifier.h>
#include <Poco/JSONString.h>

#include <sstream>

namespace Tivor::Configuration {

namespace {

using Poco::Dynamic::Var;
using Poco::JSON::Object;

// Poco's own text of a value, for the kinds the fast paths below leave alone (arrays,
// floating-point numbers, dates, objects that escape all of Unicode).
void appendAsPoco(std::string& out, const Var& value, unsigned int indent, unsigned int step)
{
    std::ostringstream text;
    Poco::JSON::Stringifier::stringify(value, text, indent, static_cast<int>(step));
    out += text.str();
}

// A quoted string. Printable ASCII needs at most a backslash (before a quote or a backslash,
// not before a slash); anything else (control characters, bytes of multi-byte characters)
// is left to Poco's escaping rules.
void appendString(std::string& out, const std::string& text)
{
    size_t quoted = 0;
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) {
            std::ostringstream escaped;
            Poco::toJSON(text, escaped, Poco::JSON_WRAP_STRINGS);
            out += escaped.str();
            return;
        }
        quoted += c == '"' || c == '\\';
    }
    out += '"';
    if (quoted == 0) {
        out += text;
    } else {
        for (const char c : text) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
    }
    out += '"';
}

void appendValue(std::string& out, const Var& value, unsigned int indent, unsigned int step);

// The layout of Poco's Object::stringify: members sorted by name, one a line.
void appendObject(std::string& out, const Object& object, unsigned int indent, unsigned int step)
{
    out += '{';
    if (indent > 0)
        out += '\n';
    for (auto it = object.begin(); it != object.end();) {
        out.append(indent, ' ');
        appendString(out, it->first);
        out += indent > 0 ? ": " : ":";
        appendValue(out, it->second, indent + step, step);
        if (++it != object.end())
            out += ',';
        if (step > 0)
            out += '\n';
    }
    if (indent >= step)
        indent -= step;
    out.append(indent, ' ');
    out += '}';
}

void appendValue(std::string& out, const Var& value, unsigned int indent, unsigned int step)
{
    const std::type_info& type = value.type();
    if (type == typeid(Object::Ptr)) {
        const Object::Ptr& object = value.extract<Object::Ptr>();
        if (!object->getEscapeUnicode()) {
            appendObject(out, *object, indent, step);
            return;
        }
    } else if (type == typeid(std::string)) {
        appendString(out, value.extract<std::string>());
        return;
    } else if (type == typeid(bool)) {
        out += value.extract<bool>() ? "true" : "false";
        return;
    } else if (type == typeid(Poco::UInt64) || type == typeid(Poco::Int64) || type == typeid(int) ||
               type == typeid(unsigned int)) {
        out += value.convert<std::string>();
        return;
    }
    appendAsPoco(out, value, indent, step);
}

} // namespace

ConfigurationTree::ConfigurationTree() : ConfigurationTree(new Object) {}

ConfigurationTree::ConfigurationTree(const Object::Ptr& root) : JSONConfiguration(root), _root(root)
{
    // Nobody listens to the library's own events; the manager has its own.
    enableEvents(false);
}

void ConfigurationTree::assign(const Object& document)
{
    _root->clear();
    for (const auto& [name, value] : document)
        _root->set(name, value);
}

std::string ConfigurationTree::text(unsigned int indent) const
{
    std::string out;
    out.reserve(64 * 1024);
    appendObject(out, *_root, indent, indent);
    return out;
}

} // namespace Tivor::Configuration
