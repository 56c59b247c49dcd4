#pragma once
// The library's own log lines go to CZMQ's system log, whose stream the program chooses. A
// program that sends them to /dev/null pays for no formatting on the request path.

#include <cstdio>

namespace Tivor::ServiceAPI::ClientLog {

void setStream(FILE* stream);
bool enabled();

void error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void info(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Tivor::ServiceAPI::ClientLog
