/*
 * Answers the VPN routes by calling one method of the VPN manager for each and copying what it
 * yields into a protobuf message. The handlers that return data check the manager, then the
 * allocation, then the call, and hold the message in a unique_ptr until all three have succeeded;
 * on failure they return null. Login, connect and disconnect return no data and pass on the
 * manager's error text, or a fixed one if that is empty.
 */
#include "VPNRequest.h"

#include <Tivor/VPNManager/VPNManager.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <memory>
#include <new>

namespace Tivor::ServiceAPI {

namespace {

constexpr const char* NoManager = "No VPNManager instance";
// Login and connect answer this both without a manager and when the manager fails without a text.
constexpr const char* ConnectionError = "CONNECTION_ERROR";

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("HX_API");
}

// The route's error text, logged at ERROR.
void fail(std::string& error, const std::string& text)
{
    error = text;
    LOG4CPLUS_ERROR(logger(), text);
}

} // namespace

MsgArgsVPNState* VPNGetStateReq::doProcessing(std::string& error)
{
    VPN::VPNManager* vpn = context().vpn;
    if (vpn == nullptr) {
        fail(error, NoManager);
        return nullptr;
    }
    std::unique_ptr<MsgArgsVPNState> result(new (std::nothrow) MsgArgsVPNState());
    if (!result) {
        LOG4CPLUS_ERROR(logger(), "Can't allocate memory for MsgArgsVPNState.");
        return nullptr;
    }
    uint32_t realState = 0;
    uint32_t userState = 0;
    // A false return covers an unreachable worker as well as a state the manager does not accept;
    // the client gets one text for both.
    if (!vpn->getState(realState, userState)) {
        fail(error, "Failed to get VPN state");
        return nullptr;
    }
    // Set whatever its value. States 1 and 2 give a message with realstate alone; states 4 and 0
    // give one with both fields, as a user state of 0 is still sent.
    result->set_realstate(realState);
    // "None" is told by its absence.
    if (userState != 2)
        result->set_userstate(userState);
    return result.release();
}

MsgArgsVPNCountriesList* VPNGetCountriesListReq::doProcessing(std::string& error)
{
    VPN::VPNManager* vpn = context().vpn;
    if (vpn == nullptr) {
        fail(error, NoManager);
        return nullptr;
    }
    std::unique_ptr<MsgArgsVPNCountriesList> result(new (std::nothrow) MsgArgsVPNCountriesList());
    if (!result) {
        fail(error, "Can't allocate memory for MsgArgsVPNCountriesList.");
        return nullptr;
    }
    std::vector<std::string> countries;
    // An empty list is not a failure: the call returns true, the loop below adds nothing, and the
    // client gets an empty message without an error.
    if (!vpn->getCoutries(countries)) {
        fail(error, "Failed to get Countries list");
        return nullptr;
    }
    for (const std::string& country : countries) {
        // The new element belongs to result, so an early return frees it along with the rest.
        MsgArgsVPNCountry* added = result->add_country();
        if (added == nullptr) {
            fail(error, "Can't allocate memoty for MsgArgsVPNCountry");
            return nullptr;
        }
        added->set_country(country);
    }
    return result.release();
}

MsgArgsVPNTrafficStats* VPNGetTrafficStatsReq::doProcessing(std::string& error)
{
    VPN::VPNManager* vpn = context().vpn;
    if (vpn == nullptr) {
        fail(error, NoManager);
        return nullptr;
    }
    std::unique_ptr<MsgArgsVPNTrafficStats> result(new (std::nothrow) MsgArgsVPNTrafficStats());
    if (!result) {
        fail(error, "Can't allocate memory for MsgArgsVPNTrafficStats.");
        return nullptr;
    }
    int64_t used = 0;
    int64_t limit = 0;
    if (!vpn->getTraffic(used, limit)) {
        fail(error, "Failed to get traffic stats");
        return nullptr;
    }
    // Both numbers are set even when zero, so a client can tell no traffic used from a missing
    // field.
    result->set_trafficbytes(used);
    result->set_limitbytes(limit);
    return result.release();
}

void VPNLoginReq::doProcessing(std::string& error)
{
    VPN::VPNManager* vpn = context().vpn;
    if (vpn == nullptr) {
        // The client gets only the general code; the missing manager is named in the log alone.
        error = ConnectionError;
        LOG4CPLUS_ERROR(logger(), "No vpn instance allocated");
        return;
    }
    // The manager writes to a local text, so error is touched only when the call has failed.
    std::string text;
    // True means that the login was started, not that it succeeded.
    if (!vpn->login(text)) {
        error = text.empty() ? ConnectionError : text;
        LOG4CPLUS_ERROR(logger(), "VPN failed to start VPN login: " << error);
    }
}

void VPNConnectReq::doProcessing(const MsgArgsVPNCountry& args, std::string& error)
{
    VPN::VPNManager* vpn = context().vpn;
    if (vpn == nullptr) {
        LOG4CPLUS_ERROR(logger(), NoManager);
        error = ConnectionError;
        return;
    }
    std::string text;
    // The country goes to the manager just as the client sent it, with no check here, even when it
    // is empty.
    if (!vpn->connect(args.country(), text)) {
        error = text.empty() ? ConnectionError : text;
        LOG4CPLUS_ERROR(logger(), "Failed to start VPN connect: " << error);
    }
}

void VPNDisconnectReq::doProcessing(std::string& error)
{
    VPN::VPNManager* vpn = context().vpn;
    if (vpn == nullptr) {
        // Unlike login and connect, disconnect tells the client that the manager is missing.
        error = NoManager;
        LOG4CPLUS_ERROR(logger(), "Disconnect request failure: " << error);
        return;
    }
    std::string text;
    if (!vpn->disconnect(text)) {
        // A text from the manager wins. An unreachable worker leaves it empty, and the client then
        // gets the fixed sentence.
        error = text.empty() ? "Failed to start VPN disconnect" : text;
        LOG4CPLUS_ERROR(logger(), "Disconnect request failure: " << error);
    }
}

MsgArgsVPNCountry* VPNGetCountryReq::doProcessing(std::string& error)
{
    VPN::VPNManager* vpn = context().vpn;
    if (vpn == nullptr) {
        fail(error, NoManager);
        return nullptr;
    }
    std::unique_ptr<MsgArgsVPNCountry> result(new (std::nothrow) MsgArgsVPNCountry());
    if (!result) {
        fail(error, "Can't allocate memory for MsgArgsVPNCountry.");
        return nullptr;
    }
    std::string country;
    // Like the other reads, this asks the manager on each request; nothing is cached here.
    if (!vpn->getCountry(country)) {
        fail(error, "Failed to get country");
        return nullptr;
    }
    result->set_country(country);
    return result.release();
}

} // namespace Tivor::ServiceAPI
