/*
 * Sorts the daemon's numeric codes into a few classes by exact match and logs the class, but not
 * the number, so a caller that needs the code must log it itself.
 */
#include "Tivor/VPN/VPNError.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace Tivor::VPN {

VPNError parseError(int code)
{
    const auto logger = log4cplus::Logger::getInstance("VPN");
    switch (code) {
    case 0:
        LOG4CPLUS_TRACE(logger, "VPN Error success");
        return Success;
    case 710:
        LOG4CPLUS_INFO(logger, "VPN Server unavailable error");
        return ServerUnavailable;
    case 708:
        LOG4CPLUS_INFO(logger, "VPN Traffic exceed error");
        return TrafficExceed;
    case 301:
    case 600:
    case 601:
    case 706:
    case 709:
        LOG4CPLUS_INFO(logger, "VPN Authentication error");
        return Authentication;
    // Neighbouring codes can differ in class: 301 is Authentication, while 303 is Backoff.
    case 303:
    case 501:
    case -1001: // URL loading timed out
        LOG4CPLUS_INFO(logger, "VPN Backoff error");
        return Backoff;
    case -1009: // no Internet connection
        LOG4CPLUS_INFO(logger, "No internet connection error");
        return NoInternetConnection;
    // Codes without a case end here, so parseError(707) gives Other.
    default:
        LOG4CPLUS_INFO(logger, "VPN other error");
        return Other;
    }
}

} // namespace Tivor::VPN
