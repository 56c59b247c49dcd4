// ravoprobe: loads libravosdk.so the way the service does (by path, every
// name it resolves) and runs exported calls in one fresh process, for tests
// that need the library's load-time state.
//
//   ravoprobe [--lib PATH] COMMAND...   commands run in order:
//     version CONN | create CONN | commstatus CONN
//     keyport KEY | keypath KEY | keysub LEVEL KEY | record
//   and, with the main object in this process (no export hands out a session):
//     auth CONN          authenticates; prints "client N" and "expiry T" of the ticket
//     syncpoint CONN     prints the centre's RozIzu cache sync point
//     delta CONN POINT   prints the new sync point, then "KEY 0|1" per entry
//   URL commands (each creates its own main object):
//     classify [--load-cache FILE] [--pause-ms N] CONN URL...   one line per URL
//                        (a pause between URLs when asked):
//                        "<ids comma-joined> key=<cache key> flags=<n>"
//     parse CONN URL     classifies, then the result's parse: fld, subdomain,
//                        tldtokens, hosttokens, host, key, port, isip, www
//     stats CONN URL...  classifies, then the six statistics getters and the
//                        named counters as "<name> <value>"
//     catlist CONN       one line per entry "id name description", then
//                        "end <GetAt at the count>"
//     locale             the process's "LC_NUMERIC=<name> LC_TIME=<name>"
//     save-cache CONN FILE [--preloaded] [URL...]   classifies the URLs, then
//                        saves | load-cache CONN FILE
//   ravoprobe cachefile FILE   the RozIzu cache file's header line, then its
//     body unmasked and inflated; a file that cannot be read prints the load
//     error text and exits 1 (no library is loaded)
//
// A failed call prints "type=<t> code=<c> desc=<text>"; the exit status is 1
// when any command failed, 2 when the library or one of its names is missing.
// Log-sink lines go to stderr as "log <level> <text>".

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <iostream>
#include <limits.h>
#include <map>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>
#include <zlib.h>

#include "CentreCommands.h"
#include "RozIzuCacheFileFormat.h"

namespace {

// The names the service resolves, in its order.
const char* const kHostNames[] = {
    "CSDKStream_Create", "CSDKStream_SetContext", "CSDKStream_SetSeekCallback",
    "CSDKStream_SetGetSizeCallback", "CSDKStream_SetReadCallback", "CSDKStream_Close", "CSDKRecipients_Add",
    "CSDKRecipients_GetCount", "CSDKRecipients_Close", "CSDKClass_GetClass", "CSDKClass_GetAVScanResultList",
    "CSDKClass_GetClassCustom", "CSDKClass_GetScore", "CSDKClass_GetScoreCustom", "CSDKClass_GetRules",
    "CSDKClass_GetLevel", "CSDKClass_GetTtd", "CSDKClass_GetRefId", "CSDKClass_GetVirusThreatLevel",
    "CSDKClass_GetFlags", "CSDKClass_GetSenderID", "CSDKClass_Close", "CSDKEnvelope_GetRecipients",
    "CSDKEnvelope_SetMailfrom", "CSDKEnvelope_SetSenderIP", "CSDKEnvelope_GetMailfrom",
    "CSDKEnvelope_GetSenderIP", "CSDKEnvelope_Close", "CSDKMessage_GetEnvelope", "CSDKMessage_SetStream",
    "CSDKMessage_SetSenderID", "CSDKMessage_Close", "CSDKUrlCat_GetCategories", "CSDKUrlCat_ContainsCategory",
    "CSDKUrlCat_GetFlags", "CSDKUrlCat_IsParent", "CSDKUrlCat_IsParentWithChilds", "CSDKUrlCat_GetCacheKey",
    "CSDKUrlCat_Close", "CSDKUrlCatList_GetCount", "CSDKUrlCatList_GetAt", "CSDKUrlCatList_Get",
    "CSDKUrlCatList_Close", "CSDKRozIzuStats_GetTotalClassifyUrlRequests", "CSDKRozIzuStats_Close",
    "CSDKRozIzuStats_GetTotalClassifyUrlCenterRequests", "CSDKRozIzuStats_GetCenterRequestsQueueSize",
    "CSDKRozIzuStats_GetCacheSize", "CSDKRozIzuStats_GetCacheTotalHits", "CSDKRozIzuStats_GetCacheTotalMisses",
    "CSDKMain_Create", "CSDKMain_CreateMessage", "CSDKMain_Authenticate", "CSDKMain_GetCommStatus",
    "CSDKMain_GetLastCommStatus", "CSDKMain_GetLastCommStatusWithDesc", "CSDKMain_ClassifyMessage",
    "CSDKMain_ClassifyMessageAsync", "CSDKMain_AddToCache", "CSDKMain_SetGetHostByNameCallBack",
    "CSDKMain_SetLogCallBack", "CSDKMain_SetBackgroundConnectionStatus", "CSDKMain_GetVersion",
    "CSDKMain_SynchronizePatterns", "CSDKMain_ValidateCustomRules", "CSDKMain_GetRulesList",
    "CSDKMain_GetVXRulesDefinitionList", "CSDKMain_GetVXRuleDefinition", "CSDKMain_GetServices",
    "CSDKMain_ReportFP", "CSDKMain_ReportFN", "CSDKMain_SaveCache", "CSDKMain_LoadCache",
    "CSDKMain_ClearCache", "CSDKMain_SendOutboundSample", "CSDKMain_ReportStatisticCounters", "CSDKMain_Close",
    "CSDKMain_ClassifyUrl", "CSDKMain_ClassifyUrlAsync", "CSDKMain_CustomClassifyUrl",
    "CSDKMain_UrlFoundInCustomCat", "CSDKMain_LoadRozIzuCache", "CSDKMain_SaveRozIzuCache",
    "CSDKMain_GetRozIzuCatList", "CSDKMain_GetRozIzuCustomCatList", "CSDKMain_GetRozIzuLocalCustomCatList",
    "CSDKMain_ValidateLocalCustomCategories", "CSDKMain_GetRozIzuStats", "CSDKMain_ClassifyObject",
    "CSDKMain_UpdateAVDefFile", "CSDKMain_GetAVSdkVersion", "CSDKMain_GetAVScanEngineVersion",
    "CSDKMain_GetAVDefFileVersion", "CSDKAVScanResult_GetResult", "CSDKAVScanResult_GetDetectionAccuracy",
    "CSDKAVScanResult_GetDetectionType", "CSDKAVScanResult_GetDetectionName", "CSDKAVScanResult_Close",
    "CSDKAVScanResultList_GetCount", "CSDKAVScanResultList_GetAt", "CSDKAVScanResultList_Close",
    "CSDKSenderID_Close", "CSDKSenderID_GetTotalSpam", "CSDKSenderID_GetTotalMessages",
    "CSDKSenderID_GetTotalSuspected", "CSDKSenderID_GetTotalBulk", "CSDKSenderID_GetTotalConfirmed",
    "CSDKSenderID_GetTotalVirus", "CSDKSenderID_GetTotalRecipients", "CSDKSenderID_GetSenderID",
    "CSDKSenderID_GetTimer", "CSDKSenderID_GetThreshold", "CSDKException_GetErrorDescription",
    "CSDKException_GetErrorCode", "CSDKException_GetType", "csdkstring_close", "csdkstring_getstring",
    "RAVOAtomicIncrement", "RAVOAtomicDecrement", "CSDKAsyncContext_SetData",
    "CSDKAsyncContext_SetOnFinishCallback", "CSDKAsyncContext_SetOnErrorCallback", "CSDKAsyncContext_Close",
    "CSDKAsyncContext_CreateAsyncContext", "CSDKAsyncContext_GetClass", "CSDKAsyncContext_GetUrlCat",
    "CSDKClass_GetMaliciousCategory",
};

using MainHandle = void*;
using Resolver = int32_t (*)(const char*, drx::IPBufferArray*, int32_t);
using LogSink = void (*)(int32_t, const char*);

// Export name to address. main() fills it before the first command runs, and after that it is only
// read, through fn().
std::map<std::string, void*> g_symbols;

template <class F>
F fn(const char* name)
{
    // The cast checks nothing, so F has to match the export's real signature. at() throws
    // std::out_of_range for a name that was not resolved, which can happen for the names main()
    // treats as optional.
    return reinterpret_cast<F>(g_symbols.at(name));
}

// Goes to stderr so that stdout holds only the results a test compares.
void logSink(int32_t level, const char* text)
{
    std::cerr << "log " << level << " " << (text ? text : "") << "\n";
}

// Prints the library's error record. Callers run it straight after the failing call and before
// close(), so that no later call comes between the failure and its record. The description is a
// library string: its text is read through csdkstring_getstring and printed before
// csdkstring_close gives it back.
void printRecord()
{
    char* description = fn<char* (*)()>("CSDKException_GetErrorDescription")();
    int32_t code = fn<int32_t (*)()>("CSDKException_GetErrorCode")();
    const char* text = fn<const char* (*)(const char*)>("csdkstring_getstring")(description);
    int32_t type = fn<int32_t (*)()>("CSDKException_GetType")();
    std::cout << "type=" << type << " code=" << code << " desc=" << (text ? text : "") << "\n";
    fn<int32_t (*)(char*)>("csdkstring_close")(description);
}

// Returns null when the library refuses the connection string; the caller then prints the record
// and has nothing to close. The callbacks are installed right after creation, so the calls a
// command makes on the handle already use the probe's resolver.
MainHandle create(const std::string& connection)
{
    MainHandle main = fn<MainHandle (*)(const char*)>("CSDKMain_Create")(connection.c_str());
    if (main) {
        fn<void (*)(MainHandle, Resolver)>("CSDKMain_SetGetHostByNameCallBack")(main, &ravoprobe::Resolve);
        fn<void (*)(MainHandle, LogSink)>("CSDKMain_SetLogCallBack")(main, &logSink);
    }
    return main;
}

// The time taken goes to stderr, because it differs from run to run and would upset a comparison
// of stdout.
void close(MainHandle main)
{
    auto start = std::chrono::steady_clock::now();
    fn<int32_t (*)(MainHandle)>("CSDKMain_Close")(main);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::cerr << "closed in " << ms.count() << " ms\n";
}

// Takes over a library string: prints it, then closes it, so the caller must not use the pointer
// again. Null prints as an empty line.
void printString(char* text)
{
    std::cout << (text ? text : "") << "\n";
    fn<int32_t (*)(char*)>("csdkstring_close")(text);
}

// Finds the library relative to the executable: "/x/bin/ravoprobe" gives
// "/x/bin/../lib/libravosdk.so". readlink writes no terminator, so the path is built from the
// returned length. If it fails, the path is empty, npos + 1 wraps to 0, and the result is
// "../lib/libravosdk.so", relative to the working folder.
std::string defaultLibrary()
{
    char self[PATH_MAX] = {};
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/') + 1) + "../lib/libravosdk.so";
}

// The statistics counters "stats" prints by name.
const char* const kCounterNames[] = {
    "RozIzuTotalClassifyUrlRequests", "RozIzuTotalClassifyUrlCenterRequests", "RozIzuTotalClassifyUrlErrors",
    "RozIzuTotalClassifyUrlCurrRequests", "RozIzuTotalUnknown", "RozIzuCacheSize", "RozIzuCacheTotalHits",
    "RozIzuCacheTotalMisses", "RozIzuCacheParentHits", "RozIzuCacheParentMisses", "RozIzuCacheSubParentHits",
    "RozIzuCacheSubParentMisses", "RozIzuCacheChildHits", "RozIzuCacheChildMisses", "RozIzuCachePendingHits",
    "RozIzuCenterRequestsQueueSize", "RozIzuCatRulesHits", "RozIzuDBKeyRulesHits", "RozIzuEmbeddedRulesHits",
};

// Copies a library string and closes the original, so callers can hold the text without owning
// anything. Null gives an empty string and is not passed to the close call.
std::string takeString(char* text)
{
    std::string copy = text ? text : "";
    if (text)
        fn<int32_t (*)(char*)>("csdkstring_close")(text);
    return copy;
}

// A result's categories joined by commas.
std::string joinedCategories(void* result)
{
    // Nothing here releases the array the call points ids at, and it is read while the result is
    // still open. The zero count makes the loop do nothing if the call sets neither value.
    const uint16_t* ids = nullptr;
    uint16_t count = 0;
    fn<int32_t (*)(void*, const uint16_t**, uint16_t*)>("CSDKUrlCat_GetCategories")(result, &ids, &count);
    std::string joined;
    // The comma goes in front of every id but the first, so ids 3 and 14 give "3,14".
    for (uint16_t i = 0; i < count; ++i)
        joined += (i ? "," : "") + std::to_string(ids[i]);
    return joined;
}

// Classifies one URL and prints its line; the result (to be closed) or null.
void* classifyLine(MainHandle main, const std::string& url, bool& ok)
{
    // A failed URL prints the error record and clears ok, but callers go on with the next one. ok
    // is never set back to true here, so one failure marks the whole command.
    void* result = fn<void* (*)(MainHandle, const char*)>("CSDKMain_ClassifyUrl")(main, url.c_str());
    if (!result) {
        printRecord();
        ok = false;
        return nullptr;
    }
    std::string joined = joinedCategories(result);
    std::string key = takeString(fn<char* (*)(void*)>("CSDKUrlCat_GetCacheKey")(result));
    uint32_t flags = fn<uint32_t (*)(void*)>("CSDKUrlCat_GetFlags")(result);
    std::cout << joined << " key=" << key << " flags=" << flags << "\n";
    return result;
}

// Accepts null so that it can be wrapped directly around classifyLine(), whose failure has already
// been printed.
void closeResult(void* result)
{
    if (result)
        fn<int32_t (*)(void*)>("CSDKUrlCat_Close")(result);
}

void printParse(void* result)
{
    // Both helpers look the export up by name at the moment of the call, so a getter the library
    // lacks shows up when its line is printed and not earlier.
    auto text = [&](const char* name) { return takeString(fn<char* (*)(void*)>(name)(result)); };
    auto number = [&](const char* name) { return fn<int32_t (*)(void*)>(name)(result); };
    std::cout << "fld " << text("CSDKUrlCat_GetFLD") << "\n"
              << "subdomain " << text("CSDKUrlCat_GetSubDomain") << "\n"
              << "tldtokens " << number("CSDKUrlCat_GetTLDTokens") << "\n"
              << "hosttokens " << number("CSDKUrlCat_GetHostTokens") << "\n"
              << "host " << takeString(fn<char* (*)(void*, uint8_t)>("CSDKUrlCat_GetHost")(result, 1)) << "\n"
              << "key " << text("CSDKUrlCat_GetKey") << "\n"
              << "port " << number("CSDKUrlCat_GetPort") << "\n"
              << "isip " << number("CSDKUrlCat_IsIP") << "\n"
              << "www " << number("CSDKUrlCat_HasWWWPrefix") << "\n";
}

void printStats(MainHandle main)
{
    void* stats = fn<void* (*)(MainHandle)>("CSDKMain_GetRozIzuStats")(main);
    // The label is the export's name with its common prefix skipped by pointer arithmetic:
    // "CSDKRozIzuStats_GetCacheSize" prints as "CacheSize".
    for (const char* name : {"CSDKRozIzuStats_GetCacheSize", "CSDKRozIzuStats_GetTotalClassifyUrlRequests",
                             "CSDKRozIzuStats_GetTotalClassifyUrlCenterRequests",
                             "CSDKRozIzuStats_GetCenterRequestsQueueSize", "CSDKRozIzuStats_GetCacheTotalHits",
                             "CSDKRozIzuStats_GetCacheTotalMisses"})
        std::cout << name + std::strlen("CSDKRozIzuStats_Get") << " " << fn<int32_t (*)(void*)>(name)(stats) << "\n";
    // The statistics object can go now, as the named counters below are read from the main object.
    fn<int32_t (*)(void*)>("CSDKRozIzuStats_Close")(stats);
    for (const char* name : kCounterNames) {
        // Set anew for each name, so a counter the call does not fill in prints 0 and not the
        // value before it. The "counter" command is the one that also shows whether a name is
        // known.
        int32_t value = 0;
        fn<int32_t (*)(MainHandle, const char*, int32_t*)>("CSDKMain_GetCounterInt")(main, name, &value);
        std::cout << name << " " << value << "\n";
    }
}

// The getter chooses the list: the standard categories by default, or one of the two custom lists
// for runCustomCommand(). All three are walked and closed through the same CSDKUrlCatList calls.
void printCatList(MainHandle main, bool& ok, const char* getter = "CSDKMain_GetRozIzuCatList")
{
    void* list = fn<void* (*)(MainHandle)>(getter)(main);
    if (!list) {
        printRecord();
        ok = false;
        return;
    }
    uint32_t count = fn<uint32_t (*)(void*)>("CSDKUrlCatList_GetCount")(list);
    using GetAt = int32_t (*)(void*, uint32_t, int32_t*, char**, char**);
    // Runs one step past the last entry on purpose, to show what GetAt returns there. A list of
    // two calls it for 0, 1 and 2, and prints two entries and then the "end" line.
    for (uint32_t i = 0; i <= count; ++i) {
        int32_t id = 0;
        char* name = nullptr;
        char* description = nullptr;
        int32_t rc = fn<GetAt>("CSDKUrlCatList_GetAt")(list, i, &id, &name, &description);
        if (i == count) {
            std::cout << "end " << rc << "\n";
            break;
        }
        // Name and description are separate library strings, and takeString() closes each of them.
        std::string nameText = takeString(name);
        std::cout << id << " " << nameText << " " << takeString(description) << "\n";
    }
    fn<int32_t (*)(void*)>("CSDKUrlCatList_Close")(list);
}

// Has to agree with the branches of runUrlCommand(), whose final else treats whatever is left as
// save-cache. A name added here without a branch there would write a cache file.
bool isUrlCommand(const std::string& command)
{
    return command == "classify" || command == "parse" || command == "stats" || command == "catlist" ||
           command == "save-cache" || command == "load-cache";
}

// Has to agree with runCustomCommand() in the same way: there the final else prints a category
// list, and a name other than "customcat" gets the local one.
bool isCustomCommand(const std::string& command)
{
    return command == "custom" || command == "foundincat" || command == "customcat" || command == "localcat" ||
           command == "validate" || command == "exsettings" || command == "counter";
}

// Custom-category commands: a connection string, then a fixed count of
// arguments. "custom" prints the categories joined by commas.
size_t runCustomCommand(const std::vector<std::string>& args, size_t at, bool& ok)
{
    const std::string& command = args[at];
    // Counts the arguments after the command word: "foundincat CONN URL ID" wants 3. at + wanted
    // is thus the index of the last one, and wanted + 1 the number of words used.
    size_t wanted = command == "custom" || command == "counter" ? 2
                    : command == "foundincat" || command == "validate" ? 3
                                                                        : 1;
    if (at + wanted >= args.size()) {
        std::cerr << "ravoprobe: " << command << " needs " << wanted << " argument(s)\n";
        std::exit(64);
    }
    MainHandle main = create(args[at + 1]);
    if (!main) {
        printRecord();
        ok = false;
        // The full count is returned after a failed create too, so main() carries on at the next
        // command and not in the middle of this one's arguments.
        return wanted + 1;
    }
    if (command == "custom") {
        void* result = fn<void* (*)(MainHandle, const char*)>("CSDKMain_CustomClassifyUrl")(main, args[at + 2].c_str());
        if (!result) {
            printRecord();
            ok = false;
        } else {
            std::cout << joinedCategories(result) << "\n";
            closeResult(result);
        }
    } else if (command == "foundincat") {
        // Read as decimal and cut to 16 bits, so 65537 would become 1, and text that is not a
        // number becomes 0.
        auto id = static_cast<uint16_t>(std::strtoul(args[at + 3].c_str(), nullptr, 10));
        int32_t found = fn<int32_t (*)(MainHandle, const char*, uint16_t)>("CSDKMain_UrlFoundInCustomCat")(
            main, args[at + 2].c_str(), id);
        // A negative answer alone is a failure; 0 is a valid "not found" and is printed like other
        // results.
        if (found < 0) {
            printRecord();
            ok = false;
        } else {
            std::cout << found << "\n";
        }
    } else if (command == "validate") {
        char* text = fn<char* (*)(MainHandle, const char*, const char*)>("CSDKMain_ValidateLocalCustomCategories")(
            main, args[at + 2].c_str(), args[at + 3].c_str());
        if (!text) {
            printRecord();
            ok = false;
        } else {
            // The text is read through the library and printed before the string is closed on the
            // next line.
            std::cout << fn<const char* (*)(const char*)>("csdkstring_getstring")(text) << "\n";
            fn<int32_t (*)(char*)>("csdkstring_close")(text);
        }
    } else if (command == "counter") {
        // Whether the counter is known, and its value (-1 when it is not).
        int32_t value = -1;
        int32_t known = fn<int32_t (*)(MainHandle, const char*, int32_t*)>("CSDKMain_GetCounterInt")(
            main, args[at + 2].c_str(), &value);
        std::cout << known << " " << value << "\n";
    } else if (command == "exsettings") {
        char* text = fn<char* (*)(MainHandle)>("CSDKMain_GetExSettings")(main);
        if (!text) {
            printRecord();
            ok = false;
        } else {
            printString(text);
        }
    } else {
        printCatList(main, ok,
                     command == "customcat" ? "CSDKMain_GetRozIzuCustomCatList" : "CSDKMain_GetRozIzuLocalCustomCatList");
    }
    // Reached whether or not the call worked, since the branches above only clear ok and do not
    // return. A new branch should do the same, or the handle stays open.
    close(main);
    return wanted + 1;
}

// URL commands take every argument left (classify, stats) or a fixed count.
size_t runUrlCommand(const std::vector<std::string>& args, size_t at, bool& ok)
{
    const std::string& command = args[at];
    size_t next = at + 1;
    std::string cacheToLoad;
    int pauseMs = 0;
    int waitSeconds = 0;
    // Options are taken in pairs and only for classify, ahead of the connection string. The bound
    // on next + 1 makes sure that each has a value. An unknown "--" word is skipped together with
    // its value.
    while (command == "classify" && next + 1 < args.size() && args[next].rfind("--", 0) == 0) {
        if (args[next] == "--load-cache")
            cacheToLoad = args[next + 1];
        else if (args[next] == "--pause-ms")
            pauseMs = std::atoi(args[next + 1].c_str());
        else if (args[next] == "--wait")
            waitSeconds = std::atoi(args[next + 1].c_str());
        next += 2;
    }
    if (next >= args.size()) {
        std::cerr << "ravoprobe: " << command << " needs a connection string\n";
        std::exit(64);
    }
    // Moves next past the connection string, so from here on it points at the first URL or file.
    MainHandle main = create(args[next++]);
    if (!main) {
        printRecord();
        ok = false;
        // After a failed create every argument left counts as used, whichever URL command this is,
        // so no later command runs.
        return args.size() - at;
    }
    // Anything but 0 from the library is a failure. It is reported and clears ok, but the command
    // continues, so classify still handles its URLs without the loaded cache.
    auto loadCache = [&](const std::string& path) {
        if (fn<int32_t (*)(MainHandle, const char*)>("CSDKMain_LoadRozIzuCache")(main, path.c_str()) != 0) {
            printRecord();
            ok = false;
        }
    };
    // Right for classify and stats, which take all that is left; the branches with a fixed number
    // of arguments replace it.
    size_t used = args.size() - at;
    if (command == "classify" || command == "stats") {
        // The cache is loaded before the first URL, so that its records can already answer that
        // one.
        if (!cacheToLoad.empty())
            loadCache(cacheToLoad);
        for (; next < args.size(); ++next) {
            closeResult(classifyLine(main, args[next], ok));
            // Pauses only between URLs: three URLs with 100 ms add 200 ms, with no delay after the
            // last.
            if (pauseMs > 0 && next + 1 < args.size())
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        // Read after the last URL, so the numbers include the whole list.
        if (command == "stats")
            printStats(main);
        // Open that long, so the background threads run their passes.
        std::this_thread::sleep_for(std::chrono::seconds(waitSeconds));
    } else if (command == "parse") {
        if (void* result = next < args.size() ? classifyLine(main, args[next], ok) : nullptr) {
            printParse(result);
            closeResult(result);
        }
        used = next + 1 - at;
    } else if (command == "catlist") {
        printCatList(main, ok);
        // next already stands behind the connection string, so this comes to 2 and a following
        // command can still run.
        used = next - at;
    } else if (command == "load-cache") {
        loadCache(args.at(next));
        used = next + 1 - at;
    } else {
        const std::string& path = args.at(next);
        // Recognised only directly after the file name; further along it would be classified as a
        // URL.
        bool preloaded = next + 1 < args.size() && args[next + 1] == "--preloaded";
        // URLs after the file are classified first, so the cache has records.
        for (size_t url = next + (preloaded ? 2 : 1); url < args.size(); ++url)
            closeResult(classifyLine(main, args[url], ok));
        // Both calls return 0 for success, so one check below serves the two formats.
        int32_t rc = preloaded
                         ? fn<int32_t (*)(MainHandle, const char*, int32_t)>("CSDKMain_SaveRozIzuCachePreloadedFormat")(
                               main, path.c_str(), 0)
                         : fn<int32_t (*)(MainHandle, const char*)>("CSDKMain_SaveRozIzuCache")(main, path.c_str());
        if (rc != 0) {
            printRecord();
            ok = false;
        }
        used = args.size() - at;
    }
    close(main);
    return used;
}

// Runs the command at args[at]; returns how many arguments it used, and
// whether it succeeded through ok.
size_t run(const std::vector<std::string>& args, size_t at, bool& ok)
{
    const std::string& command = args[at];
    // Checks that count arguments follow args[at], and ends the process with status 64 if they do
    // not. at is captured by reference, so after "--wait" has moved it the check counts from the
    // new position.
    auto need = [&](size_t count) {
        if (at + count >= args.size()) {
            std::cerr << "ravoprobe: " << command << " needs " << count << " argument(s)\n";
            std::exit(64);
        }
    };
    // Set once here; the branches and the functions they call only clear it or, for centre
    // commands, set it themselves.
    ok = true;
    // Makes no failing call of its own. As the first command it therefore shows the record as
    // loading the library left it, and later on what the commands before it left behind.
    if (command == "record") {
        printRecord();
        return 1;
    }
    // The key commands work on the key text alone, so no main object is created and no connection
    // string is needed.
    if (command == "keyport" || command == "keypath") {
        need(1);
        if (command == "keyport")
            std::cout << fn<int32_t (*)(const char*)>("CSDKUrlCat_GetKeyPort")(args[at + 1].c_str()) << "\n";
        else
            printString(fn<char* (*)(const char*)>("CSDKUrlCat_GetKeyPath")(args[at + 1].c_str()));
        return 2;
    }
    if (command == "keysub") {
        need(2);
        auto level = static_cast<uint32_t>(std::strtoul(args[at + 1].c_str(), nullptr, 10));
        printString(fn<char* (*)(uint32_t, const char*)>("CSDKUrlCat_GetKeySubDomain")(level, args[at + 2].c_str()));
        return 3;
    }
    // Handled apart from the exports: these commands use the main object linked into the probe and
    // not the handle that create() returns.
    if (ravoprobe::IsCentreCommand(command))
        return ravoprobe::RunCentreCommand(args, at, ok);
    if (isUrlCommand(command))
        return runUrlCommand(args, at, ok);
    if (isCustomCommand(command))
        return runCustomCommand(args, at, ok);
    if (command == "locale") {
        // A null locale only asks for the current setting. The probe does not set one itself, so a
        // name other than the "C" a process starts with comes from the library or from an earlier
        // command.
        std::cout << "LC_NUMERIC=" << std::setlocale(LC_NUMERIC, nullptr) << " LC_TIME=" << std::setlocale(LC_TIME, nullptr)
                  << "\n";
        return 1;
    }
    // Tested before any handle exists, so an unknown word leaves nothing open when the process
    // exits.
    if (command != "version" && command != "create" && command != "commstatus") {
        std::cerr << "ravoprobe: unknown command " << command << "\n";
        std::exit(64);
    }
    int waitSeconds = 0;
    size_t used = 2;
    // For "create --wait 5 CONN" at moves on by 2, so that args[at + 1] is CONN as in the short
    // form. used becomes 4, because main() counts from the index it passed, which this local
    // change does not touch.
    if (command == "create" && at + 2 < args.size() && args[at + 1] == "--wait") {
        waitSeconds = std::atoi(args[at + 2].c_str());
        at += 2;
        used = 4;
    }
    need(1);
    MainHandle main = create(args[at + 1]);
    if (!main) {
        printRecord();
        ok = false;
        return used;
    }
    if (command == "version") {
        printString(fn<char* (*)(MainHandle)>("CSDKMain_GetVersion")(main));
    } else if (command == "create") {
        std::cout << "created\n";
        // Keeps the main object open for the wait, which is 0 seconds unless asked for.
        std::this_thread::sleep_for(std::chrono::seconds(waitSeconds));
    } else {
        int32_t status = fn<int32_t (*)(MainHandle)>("CSDKMain_GetCommStatus")(main);
        // Only -1 means that the call failed; other values are the status itself and are printed.
        if (status == -1) {
            printRecord();
            ok = false;
        } else {
            std::cout << status << "\n";
        }
    }
    close(main);
    return used;
}

// Returns 1, so a caller can print the reason and hand back the exit status in one statement.
int cacheFileFail(const std::string& text)
{
    std::cout << "CRozIzuCache::Load() - Unable to load cache " << text << "\n";
    return 1;
}

// Reads the file as the cache's loader does, printing instead of storing.
int printCacheFile(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return cacheFileFail("due to cache file accessibility issue at " + path);
    std::string header;
    // An int and not a char, because EOF has to stay distinct from a byte of value 255.
    int c = 0;
    while ((c = std::fgetc(file)) != EOF && c != '\n')
        header.push_back(static_cast<char>(c));
    // The end of the file before a line feed counts as empty even when some header bytes were
    // read. Otherwise the loop has consumed the line feed and the file stands at the first byte of
    // the body.
    if (c == EOF) {
        std::fclose(file);
        return cacheFileFail("because cache file " + path + " is empty");
    }
    // atoi stops at the first comma, and text without a number gives 0. A negative number turns
    // into a huge unsigned one, so the single upper bound below refuses it too; the message casts
    // it back, so -1 is shown as -1.
    auto format = static_cast<unsigned>(std::atoi(header.c_str()));
    size_t comma = header.find(',');
    // The second field of the header. For "2,7,x" the commas are at 1 and 3, so substr(2, 1) gives
    // "7". Without a second comma the length comes out huge and substr takes the rest of the line;
    // without a first one the version is empty and is refused.
    std::string version = comma == std::string::npos ? "" : header.substr(comma + 1, header.find(',', comma + 1) - comma - 1);
    // Formats 0, 1 and 2 pass. When format and version are both wrong, the format is the one
    // reported.
    if (format >= 3 || version != RAVOSDK::kRozIzuCacheFileVersion) {
        std::fclose(file);
        return cacheFileFail(format >= 3 ? "because the file format is incorrect (" + std::to_string(static_cast<int>(format)) + ")"
                                         : "because of version incompatibility (" + version + ")");
    }
    std::cout << header << "\n";
    std::string body;
    char block[65536];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        body.append(block, got);
    std::fclose(file);
    // Format 2 is stored without the mask. For the others only the first
    // kRozIzuCacheFileMaskedBytes bytes are changed, or fewer if the body is shorter, and a second
    // XOR with the same value restores them.
    for (size_t i = 0; format != 2 && i < body.size() && i < RAVOSDK::kRozIzuCacheFileMaskedBytes; ++i)
        body[i] = static_cast<char>(body[i] ^ RAVOSDK::kRozIzuCacheFileMask);
    z_stream z{};
    // 31 is 15 + 16: the largest window, and in zlib's terms a gzip wrapper is expected, not a
    // plain zlib one.
    if (inflateInit2(&z, 31) != Z_OK)
        return cacheFileFail("because Inflate failed");
    z.next_in = reinterpret_cast<Bytef*>(body.data());
    z.avail_in = static_cast<uInt>(body.size());
    int rc = Z_OK;
    // block is used again, now for output. A full block may mean that more is waiting inside zlib,
    // so the loop goes on even with no input left. 150000 bytes come out as 65536, 65536 and
    // 18928. The end of the stream or an error changes rc and stops it.
    do {
        z.next_out = reinterpret_cast<Bytef*>(block);
        z.avail_out = sizeof block;
        rc = inflate(&z, Z_NO_FLUSH);
        std::cout.write(block, static_cast<std::streamsize>(sizeof block - z.avail_out));
    } while (rc == Z_OK && (z.avail_out == 0 || z.avail_in > 0));
    inflateEnd(&z);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Handled before the library is loaded, so it works without one. It has to be the sole
    // command, with exactly one file.
    if (args.size() == 2 && args[0] == "cachefile")
        return printCacheFile(args[1]);
    std::string library = defaultLibrary();
    size_t at = 0;
    // Accepted only as the first word, because the library is loaded before the commands are
    // looked at.
    if (args.size() >= 2 && args[0] == "--lib") {
        library = args[1];
        at = 2;
    }
    // RTLD_NOW makes unresolved references fail here, with a message and status 2, and not in the
    // middle of a command. RTLD_GLOBAL offers the library's symbols to whatever is loaded after
    // it.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        std::cout << "cannot load " << library << ": " << ::dlerror() << "\n";
        return 2;
    }
    // Each of these names is required, and the first one not found ends the run before any
    // command. With no commands at all, the probe is thus a plain check of the exports.
    for (const char* name : kHostNames) {
        void* symbol = ::dlsym(handle, name);
        if (!symbol) {
            std::cout << "missing symbol " << name << "\n";
            return 2;
        }
        g_symbols[name] = symbol;
    }
    for (const char* name : {"CSDKUrlCat_GetKeyPort", "CSDKUrlCat_GetKeyPath", "CSDKUrlCat_GetKeySubDomain",
                             "CSDKUrlCat_GetFLD", "CSDKUrlCat_GetSubDomain", "CSDKUrlCat_GetTLDTokens",
                             "CSDKUrlCat_GetHostTokens", "CSDKUrlCat_GetHost", "CSDKUrlCat_GetKey",
                             "CSDKUrlCat_GetPort", "CSDKUrlCat_IsIP", "CSDKUrlCat_HasWWWPrefix",
                             "CSDKMain_GetCounterInt", "CSDKMain_SaveRozIzuCachePreloadedFormat"}) {
        // These exports may be absent without stopping the run. Only a command that calls one of
        // them is affected, when fn() looks it up.
        if (void* symbol = ::dlsym(handle, name))
            g_symbols[name] = symbol;
    }
    // Flushes after each output operation, so results stay in step with the log lines on stderr
    // and are already out if the process ends abruptly.
    std::cout << std::unitbuf;
    bool allOk = true;
    while (at < args.size()) {
        bool ok = true;
        // run() returns at least 1, so the loop moves forward. A failed command does not stop the
        // ones after it, and they all share the state the library keeps in this process.
        at += run(args, at, ok);
        allOk = allOk && ok;
    }
    // The library stays loaded until the process ends, as in the host between
    // configurations: unloading would orphan what its first use allocated.
    return allOk ? 0 : 1;
}
