#pragma once

#include <Tivor/ServiceAPI/RequestDispatcher.h>

#include <memory>

namespace Tivor::ServiceAPI::Testing {

// Routes of the test dispatcher, all under the service "Test":
//   echo        MsgArgsOptionString -> the same message
//   both        MsgArgsOptionString -> the same message, and the error "failed on purpose"
//   sleep       1 s, then success without result
//   throw       throws std::runtime_error; throwOther throws an int
//   incomplete  returns a MsgArgsOptionString without its required Value
//   nothing     returns null without error
//   none        MsgArgsNone both ways, success
std::unique_ptr<RequestDispatcher> makeTestDispatcher();

} // namespace Tivor::ServiceAPI::Testing
