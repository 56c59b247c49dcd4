#pragma once

// ravoprobe's commands that need a session with a centre, which the
// exported interface does not hand out: they run the library's main object
// in this process, over the same code the shared library is built from.

#include "drx/Socket.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ravoprobe {

// The probe's resolver, for both kinds of command: dotted text answers
// itself, every other name 127.0.0.1, so tests never need DNS.
int32_t Resolve(const char* host, drx::IPBufferArray* record, int32_t slots);

// True when command is one of them.
bool IsCentreCommand(const std::string& command);
// Runs args[at] with its arguments; returns how many it used, ok whether it
// succeeded. Failures print "type=<t> code=<c> desc=<text>".
size_t RunCentreCommand(const std::vector<std::string>& args, size_t at, bool& ok);

} // namespace ravoprobe
