// hx_xmlcatalog: builds and reads the XML catalog database for provisioning.
//
//   hx_xmlcatalog [--db PATH] create
//   hx_xmlcatalog [--db PATH] add ID FILE
//   hx_xmlcatalog [--db PATH] get ID
//
// Exit status 0 on success, 1 with one line on stderr on failure, 2 with usage on bad
// arguments.

#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/XMLCatalog/XMLCatalogStorage.h"

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Tivor::XMLCatalog::XMLCatalogStorage;

int usage()
{
    std::cerr << "usage: hx_xmlcatalog [--db PATH] create\n"
                 "       hx_xmlcatalog [--db PATH] add ID FILE\n"
                 "       hx_xmlcatalog [--db PATH] get ID\n";
    return 2;
}

int fail(const std::string& line)
{
    std::cerr << line << '\n';
    return 1;
}

bool parseId(const std::string& text, int& id)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, id);
    return !text.empty() && ec == std::errc() && ptr == end;
}

} // namespace

int main(int argc, char** argv)
{
    log4cplus::Initializer initializer;
    // The library's log lines have no place in a tool's output.
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender()));

    std::vector<std::string> args(argv + 1, argv + argc);
    std::string dbOption;
    bool dbGiven = false;
    if (!args.empty() && args[0] == "--db") {
        if (args.size() < 2 || args[1].empty())
            return usage();
        dbOption = args[1];
        dbGiven = true;
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty())
        return usage();

    const std::string& command = args[0];
    int id = 0;
    if (command == "create") {
        if (args.size() != 1)
            return usage();
    } else if (command == "add") {
        if (args.size() != 3 || !parseId(args[1], id))
            return usage();
    } else if (command == "get") {
        if (args.size() != 2 || !parseId(args[1], id))
            return usage();
    } else {
        return usage();
    }

    try {
        Tivor::Storage databases(Tivor::SecretStore::instance());
        XMLCatalogStorage storage(databases);
        const char* dbArgument = dbGiven ? dbOption.c_str() : nullptr;
        const std::string path = storage.generatePath(dbArgument);

        if (command == "create")
            return storage.createEmptyDb(dbArgument) ? 0 : fail("cannot open database " + path);

        if (!storage.connectDb(dbArgument))
            return fail("cannot open database " + path);

        if (command == "add") {
            const std::string& file = args[2];
            std::FILE* probe = std::fopen(file.c_str(), "rb");
            if (probe == nullptr)
                return fail("cannot read " + file);
            std::fclose(probe);
            if (!storage.addXMLCatalogFromFile(id, file.c_str()))
                return fail("cannot store " + file + " in " + path);
            return 0;
        }

        // A missing row leaves the text as it was: two reads from different starting
        // texts tell a missing catalog from a stored one, whatever it holds.
        std::string first = "a";
        std::string second = "b";
        if (!storage.getXMLCatalog(id, first) || !storage.getXMLCatalog(id, second))
            return fail("cannot open database " + path);
        if (first != second)
            return fail("no catalog " + args[1] + " in " + path);
        if (std::fwrite(first.data(), 1, first.size(), stdout) != first.size() || std::fflush(stdout) != 0)
            return fail("cannot write catalog " + args[1]);
        return 0;
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
