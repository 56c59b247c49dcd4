/*
 * Runs one command against a centre through a main object built in this process and prints the
 * answer to stdout. RunCentreCommand creates the object, installs the resolver and log callbacks
 * before anything else is asked of it, then gets a session from the broker and reads a ticket, a
 * sync point or a cache delta from it. SDK exceptions become a printed line with ok set to false,
 * while too few arguments end the process with status 64.
 */
#include "CentreCommands.h"

#include "Main.h"
#include "SessionBroker.h"
#include "TicketInfo.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>

namespace ravoprobe {

namespace {

void logSink(int32_t level, const char* text)
{
    std::cerr << "log " << level << " " << (text ? text : "") << "\n";
}

void printFailure(const RAVOSDK::CException& e)
{
    std::cout << "type=" << e.Type() << " code=" << e.code << " desc=" << e.description.c_str() << "\n";
}

} // namespace

int32_t Resolve(const char* host, drx::IPBufferArray* record, int32_t slots)
{
    if (!record || !host)
        return -1;
    if (slots < 1)
        return 0;
    in_addr address{};
    // inet_pton stores the address in network byte order, so the loopback fallback goes through
    // htonl to match.
    if (::inet_pton(AF_INET, host, &address) != 1)
        address.s_addr = htonl(INADDR_LOOPBACK);
    // Clearing the field and copying one byte less than its size keeps a longer host name
    // terminated.
    std::memset(record->name, 0, sizeof record->name);
    std::strncpy(record->name, host, sizeof record->name - 1);
    record->addresses[0] = address.s_addr;
    return 1;
}

bool IsCentreCommand(const std::string& command)
{
    return command == "auth" || command == "syncpoint" || command == "delta";
}

size_t RunCentreCommand(const std::vector<std::string>& args, size_t at, bool& ok)
{
    const std::string& command = args[at];
    // Counts the command word too: "delta CONN POINT" uses 3, the others 2.
    size_t used = command == "delta" ? 3 : 2;
    if (at + used > args.size()) {
        std::cerr << "ravoprobe: " << command << " needs " << used - 1 << " argument(s)\n";
        std::exit(64);
    }
    ok = true;
    RAVOSDK::CPtr<RAVOSDK::CMain> main;
    try {
        RAVOSDK::CreateMain(args[at + 1].c_str(), main);
        main->SetGetHostByNameCallBack(&Resolve);
        main->SetLogCallBack(&logSink);
        if (command == "auth")
            main->Authenticate();
        RAVOSDK::CPtr<RAVOSDK::CSession> session;
        main->GetSessionBroker().GetSession(session);
        if (command == "auth") {
            // Read from the session's ticket text: a session that loaded
            // stored details has not filled its settings' ticket record.
            RAVOSDK::CTicketInfo ticket;
            ticket.Init(session->GetTicket());
            std::cout << "client " << ticket.GetClientId() << "\n" << "expiry " << ticket.GetExpiry() << "\n";
        } else if (command == "syncpoint") {
            std::string point;
            session->GetRozIzuCacheSyncPoint(point);
            std::cout << point << "\n";
        } else {
            // Goes in as the caller's point and is printed after the call as the new one, hence
            // the copy of the constant argument.
            std::string point = args[at + 2];
            std::deque<RAVOSDK::CRozIzuCache::CCacheEntry> entries;
            session->GetCacheDelta(entries, point);
            std::cout << point << "\n";
            for (const auto& entry : entries)
                std::cout << entry.key << " " << (entry.reclassify ? 1 : 0) << "\n";
        }
    } catch (const RAVOSDK::CException& e) {
        printFailure(e);
        ok = false;
    } catch (const RAVOSDK::reqio_exception& e) {
        std::cout << "ticket: " << e.m_nCode << "-" << e.m_sMessage << "\n";
        ok = false;
    }
    // The session pointer lives inside the try block, so it is gone before the main object is let
    // go here.
    main = nullptr;
    return used;
}

} // namespace ravoprobe
