/*
 * Answers the two account routes by turning the account client's error structure into a protobuf
 * message. The outcome travels in that message, failures included, and the handlers never write
 * the route's error string. Without a client in the context both answer through noClient.
 */
#include "ZaZodizozRequest.h"

#include <Tivor/Account/ZaZodizozSOAP.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::ServiceAPI {

namespace {

MsgArgsMAError* toMessage(const ZaZodizoz::ZaZodizozError& error)
{
    // Ownership passes through doProcessing to its caller.
    auto* result = new MsgArgsMAError();
    result->set_errortype(static_cast<uint64_t>(error.errorType));
    // -1 stands for no code and leaves the field out; a code of 0 is sent.
    if (error.errorCode != -1) {
        result->set_errorcode(error.errorCode);
    }
    if (!error.errorMessage.empty()) {
        result->set_errormessage(error.errorMessage);
    }
    return result;
}

// Without a client the answer is a local failure with no code.
MsgArgsMAError* noClient()
{
    LOG4CPLUS_ERROR(log4cplus::Logger::getInstance("HX_API"), "ZaZodizoz client instance is not created.");
    // Gives a message with errortype 1 and neither code nor text, as -1 and the empty string are
    // both skipped.
    return toMessage(ZaZodizoz::ZaZodizozError {1, -1, {}});
}

} // namespace

MsgArgsMAError* ZaZodizozGetAccountRequest::doProcessing(std::string&)
{
    ZaZodizoz::ZaZodizozSOAP* account = context().account;
    return account == nullptr ? noClient() : toMessage(account->getZaZodizoz());
}

MsgArgsMAError* ZaZodizozGetLoginUserRequest::doProcessing(const MsgArgsPassword& args, std::string&)
{
    ZaZodizoz::ZaZodizozSOAP* account = context().account;
    // The client is called only when it exists; its answer is converted whether it reports success
    // or failure.
    return account == nullptr ? noClient() : toMessage(account->getLoginUser(args.password()));
}

} // namespace Tivor::ServiceAPI
