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

// The layout of Poco's Object::stringify: members sorted by name, one a line. Each member's
// value is written by member(out, name, value, indent, step).
template <typename Member>
void appendObject(std::string& out, const Object& object, unsigned int indent, unsigned int step, Member member)
{
    out += '{';
    if (indent > 0)
        out += '\n';
    for (auto it = object.begin(); it != object.end();) {
        out.append(indent, ' ');
        appendString(out, it->first);
        out += indent > 0 ? ": " : ":";
        member(out, it->first, it->second, indent + step, step);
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

void appendMember(std::string& out, const std::string&, const Var& value, unsigned int indent, unsigned int step)
{
    appendValue(out, value, indent, step);
}

// The object a value holds, when the layout above writes it as Poco does.
const Object* plainObject(const Var& value)
{
    if (value.type() != typeid(Object::Ptr))
        return nullptr;
    const Object::Ptr& object = value.extract<Object::Ptr>();
    return object->getEscapeUnicode() ? nullptr : object.get();
}

void appendValue(std::string& out, const Var& value, unsigned int indent, unsigned int step)
{
    if (const Object* object = plainObject(value)) {
        appendObject(out, *object, indent, step, appendMember);
        return;
    }
    const std::type_info& type = value.type();
    if (type == typeid(std::string))
        appendString(out, value.extract<std::string>());
    else if (type == typeid(bool))
        out += value.extract<bool>() ? "true" : "false";
    else if (type == typeid(Poco::UInt64) || type == typeid(Poco::Int64) || type == typeid(int) ||
             type == typeid(unsigned int))
        out += value.convert<std::string>();
    else
        appendAsPoco(out, value, indent, step);
}

// A second-level member: its kept text, made first where there is none.
struct KeptMember {
    std::map<std::string, std::string>& fragments;

    void operator()(std::string& out, const std::string& name, const Var& value, unsigned int indent,
                    unsigned int step) const
    {
        const auto [fragment, added] = fragments.try_emplace(name);
        if (added)
            appendValue(fragment->second, value, indent, step);
        out += fragment->second;
    }
};

// A top-level member: an object's members come from the kept text.
struct KeptTopLevel {
    std::map<std::string, std::map<std::string, std::string>>& fragments;

    void operator()(std::string& out, const std::string& name, const Var& value, unsigned int indent,
                    unsigned int step) const
    {
        if (const Object* object = plainObject(value))
            appendObject(out, *object, indent, step, KeptMember{fragments[name]});
        else
            appendValue(out, value, indent, step);
    }
};

// A path of named members only, which can be walked one member at a time: no array index and no
// empty part, whose meanings are left to the library.
bool plainPath(const std::string& key)
{
    return !key.empty() && key.front() != '.' && key.back() != '.' && key.find("..") == std::string::npos &&
           key.find('[') == std::string::npos;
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
    forget({});
    _root->clear();
    for (const auto& [name, value] : document)
        _root->set(name, value);
}

std::string ConfigurationTree::text(unsigned int indent) const
{
    std::string out;
    out.reserve(64 * 1024);
    if (indent != FragmentIndent) {
        appendObject(out, *_root, indent, indent, appendMember);
        return out;
    }
    std::lock_guard<std::mutex> lock(_fragmentsMutex);
    appendObject(out, *_root, indent, indent, KeptTopLevel{_fragments});
    return out;
}

void ConfigurationTree::forget(const std::string& key)
{
    std::lock_guard<std::mutex> lock(_fragmentsMutex);
    const auto dot = key.find('.');
    // Keys with array indexes or empty names are rare enough to start over for.
    if (key.empty() || key.find('[') != std::string::npos || key.find("..") != std::string::npos ||
        key.front() == '.' || key.back() == '.') {
        _fragments.clear();
        return;
    }
    const auto top = _fragments.find(key.substr(0, dot));
    if (top == _fragments.end())
        return;
    if (dot == std::string::npos) {
        _fragments.erase(top);
        return;
    }
    const auto end = key.find('.', dot + 1);
    top->second.erase(key.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1));
}

// The library's search compiles a pattern for every part of every path it reads, looking for
// array indexes, and reads are on the per-request paths. A plain path finds the same value, or
// the same absence, by walking the members by name.
bool ConfigurationTree::getRaw(const std::string& key, std::string& value) const
{
    if (!plainPath(key))
        return JSONConfiguration::getRaw(key, value);
    Var current(_root);
    std::string name;
    for (size_t start = 0;;) {
        const size_t dot = key.find('.', start);
        name.assign(key, start, dot == std::string::npos ? std::string::npos : dot - start);
        if (current.type() == typeid(Object::Ptr))
            current = current.extract<Object::Ptr>()->get(name);
        else if (current.type() == typeid(Object))
            current = current.extract<Object>().get(name);
        else
            return false;
        if (current.isEmpty())
            return false;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    value = current.convert<std::string>();
    return true;
}

void ConfigurationTree::setInt(const std::string& key, int value)
{
    forget(key);
    JSONConfiguration::setInt(key, value);
}

void ConfigurationTree::setBool(const std::string& key, bool value)
{
    forget(key);
    JSONConfiguration::setBool(key, value);
}

void ConfigurationTree::setDouble(const std::string& key, double value)
{
    forget(key);
    JSONConfiguration::setDouble(key, value);
}

void ConfigurationTree::setString(const std::string& key, const std::string& value)
{
    forget(key);
    JSONConfiguration::setString(key, value);
}

void ConfigurationTree::removeRaw(const std::string& key)
{
    forget(key);
    JSONConfiguration::removeRaw(key);
}

void ConfigurationTree::setRaw(const std::string& key, const std::string& value)
{
    forget(key);
    JSONConfiguration::setRaw(key, value);
}

} // namespace Tivor::Configuration
