#pragma once

#include <string>

// The folder of the daemon's sockets and pid file must be root's and closed to writes by
// group and others: whoever can write there can replace a socket and pose as either end.
bool runFolderIsSafe(const std::string& folder, std::string& reason);

// Takes <folder>/halvex.pid with flock and writes our pid; the descriptor stays open for the
// daemon's life. -1 when another daemon holds it (its pid in holder), -2 on another failure.
int takePidFile(const std::string& folder, long& holder);
