/*
 * Answers typed get and set requests from a table of configuration values held in memory.
 * addRoutes registers creators with the dispatcher; a creator makes a request object, which looks
 * up the key and converts between the stored Poco value and a protobuf message. Creators and
 * requests hold only a reference to the table, whose mutex guards the map during each lookup and
 * each write.
 */
#include "ConfigTable.h"

#include <Poco/JSON/Array.h>

#include <service_api/service_api.pb.h>

#include <memory>
#include <tuple>
#include <type_traits>

namespace hx::test {

namespace {

using namespace Tivor::ServiceAPI;

// The write routes' refusal texts, as the service words them.
constexpr const char* BoolRefusal = "internal error, can't set value: ";
constexpr const char* OtherRefusal = "internal error, cant set value";
constexpr const char* NoKey = "internal error: key does not exist";

// Item chooses the message's shape: void means one value, converted to the field's own type, and
// any other type is the element type of a repeated field. A value that does not convert throws a
// Poco exception, which GetReq turns into an error text.
template <typename Msg, typename Item>
void fill(Msg& msg, const Poco::Dynamic::Var& value)
{
    if constexpr (std::is_same_v<Item, void>) {
        using Value = std::decay_t<decltype(msg.value())>;
        msg.set_value(value.convert<Value>());
    } else {
        // extract needs exactly an array pointer and throws for anything else. A null or empty
        // array leaves the message without elements.
        const Poco::JSON::Array::Ptr items = value.extract<Poco::JSON::Array::Ptr>();
        for (std::size_t i = 0; items && i < items->size(); ++i) {
            msg.add_value(items->get(static_cast<unsigned>(i)).convert<Item>());
        }
    }
}

// The reverse of fill: lists are stored as an array pointer because that is the type fill
// extracts.
template <typename Msg, typename Item>
Poco::Dynamic::Var valueOf(const Msg& msg)
{
    if constexpr (std::is_same_v<Item, void>) {
        return Poco::Dynamic::Var(msg.value());
    } else {
        Poco::JSON::Array::Ptr items = new Poco::JSON::Array();
        for (const auto& item : msg.value()) {
            items->add(Poco::Dynamic::Var(Item(item)));
        }
        return items;
    }
}

template <typename Msg, typename Item>
class GetReq : public ServerRequest<MsgArgsOptionKey, Msg> {
public:
    explicit GetReq(ConfigTable& table) : _table(table) {}
    Msg* doProcessing(const MsgArgsOptionKey& args, std::string& error) override
    {
        // A copy, so the conversion below runs without holding the table's lock.
        ConfigTable::Entry entry;
        if (!_table.find(args.key(), entry)) {
            error = NoKey;
            return nullptr;
        }
        auto result = std::make_unique<Msg>();
        result->set_key(args.key());
        try {
            fill<Msg, Item>(*result, entry.value);
        } catch (const Poco::Exception& e) {
            // For example, the text "abc" read through the Int route ends here, and the unique_ptr
            // frees the half-filled message.
            error = std::string("can't get config value: ") + e.what();
            return nullptr;
        }
        return result.release();
    }

private:
    ConfigTable& _table;
};

template <typename Msg, typename Item>
class SetReq : public ServerRequest<Msg, Msg> {
public:
    SetReq(ConfigTable& table, std::string refusal) : _table(table), _refusal(std::move(refusal)) {}
    Msg* doProcessing(const Msg& args, std::string& error) override
    {
        ConfigTable::Entry entry;
        if (!_table.find(args.key(), entry)) {
            error = NoKey;
            return nullptr;
        }
        if (entry.refuse) {
            // The key follows the refusal text directly: for the Int route and key "k" the error
            // is "internal error, cant set value: k". The stored value stays as it was.
            error = _refusal + args.key();
            return nullptr;
        }
        _table.store(args.key(), valueOf<Msg, Item>(args));
        return new Msg(args);
    }

private:
    ConfigTable& _table;
    std::string _refusal;
};

template <typename Req, typename... Extra>
class Creator : public AbstractServerRequestCreator {
public:
    Creator(ConfigTable& table, Extra... extra) : _table(table), _extra(extra...) {}
    AbstractServerRequest* create() override
    {
        // The extra arguments are copied out of the tuple on each call, so one creator can make
        // many requests.
        return std::apply([this](auto... extra) { return new Req(_table, extra...); }, _extra);
    }

private:
    ConfigTable& _table;
    std::tuple<Extra...> _extra;
};

template <typename Msg, typename Item>
void addPair(RequestDispatcher& dispatcher, ConfigTable& table, const std::string& name, const std::string& refusal)
{
    // A route the script already answers keeps its scripted answers.
    std::unique_ptr<AbstractServerRequestCreator> get(new Creator<GetReq<Msg, Item>>(table));
    // The dispatcher owns the creator only when addRoute returns true; otherwise the unique_ptr
    // still holds it and deletes it.
    if (dispatcher.addRoute("Configuration", "get" + name, get.get())) {
        get.release();
    }
    std::unique_ptr<AbstractServerRequestCreator> set(new Creator<SetReq<Msg, Item>, std::string>(table, refusal));
    if (dispatcher.addRoute("Configuration", "set" + name, set.get())) {
        set.release();
    }
}

} // namespace

ConfigTable::ConfigTable(const Poco::JSON::Object::Ptr& config)
{
    // Without a config the table is empty and each lookup reports an unknown key.
    if (!config) {
        return;
    }
    for (const auto& [key, value] : *config) {
        const Poco::JSON::Object::Ptr item = value.extract<Poco::JSON::Object::Ptr>();
        Entry entry;
        // The item's "type" is not read; the route that is called decides the conversion. A
        // missing "value" leaves an empty Var, which fails only when it is read.
        entry.value = item->get("value");
        entry.refuse = item->optValue<bool>("refuse", false);
        _entries[key] = entry;
    }
}

void ConfigTable::addRoutes(RequestDispatcher& dispatcher)
{
    // Each call adds a get and a set route, such as getBool and setBool.
    addPair<MsgArgsOptionBool, void>(dispatcher, *this, "Bool", BoolRefusal);
    addPair<MsgArgsOptionInt, void>(dispatcher, *this, "Int", "internal error, cant set value: ");
    addPair<MsgArgsOptionString, void>(dispatcher, *this, "String", OtherRefusal);
    addPair<MsgArgsOptionListInt, Poco::UInt64>(dispatcher, *this, "ListInt", OtherRefusal);
    addPair<MsgArgsOptionListString, std::string>(dispatcher, *this, "ListString", OtherRefusal);
}

// Leaves entry untouched when the key is unknown.
bool ConfigTable::find(const std::string& key, Entry& entry)
{
    std::lock_guard lock(_mutex);
    const auto found = _entries.find(key);
    if (found == _entries.end()) {
        return false;
    }
    entry = found->second;
    return true;
}

void ConfigTable::store(const std::string& key, const Poco::Dynamic::Var& value)
{
    std::lock_guard lock(_mutex);
    // Replaces the value alone, so the refuse mark survives. A missing key would be created here,
    // which is why SetReq calls find first.
    _entries[key].value = value;
}

} // namespace hx::test
