/*
 * Answers both token login requests through one helper, which calls the service found in the
 * handler context and puts the login's return value in the result. Neither handler sets its error
 * string, so a client must read the result code to learn of a failure.
 */
#include "STSRequest.h"

#include <Tivor/STS/SecurityTokenService.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::ServiceAPI {

namespace {

// The password is a secret: it is handed on, never logged.
MsgArgsSTSRequestResult* login(STS::SecurityTokenService* service, const std::string& password)
{
    const log4cplus::Logger logger = log4cplus::Logger::getInstance("HX_API");
    auto* result = new MsgArgsSTSRequestResult();
    // A missing service still yields a result message, so the client gets a failure code to read.
    if (service == nullptr) {
        LOG4CPLUS_ERROR(logger, "Security Token Service instance is not created.");
        result->set_resultcode(STS::STS_Failure);
        return result;
    }
    result->set_resultcode(service->Login(password));
    return result;
}

} // namespace

MsgArgsSTSRequestResult* STSLoginRequest::doProcessing(std::string&)
{
    // This request carries no password, so the helper receives an empty string.
    return login(context().securityTokenService, {});
}

MsgArgsSTSRequestResult* STSLoginWithCredentialsRequest::doProcessing(const MsgArgsSTSCred& args, std::string&)
{
    return login(context().securityTokenService, args.password());
}

} // namespace Tivor::ServiceAPI
