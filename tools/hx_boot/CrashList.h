#pragma once

// The launcher's crash list: one line per start of the service that was not followed by a
// graceful stop (the service removes the file then), or "Gave up at …" when the launcher
// stopped starting it. Local time, "%D %T", no zone: the file format is shared with the
// service and older installations.

#include <ctime>
#include <string>
#include <vector>

namespace Tivor::Boot {

inline constexpr const char* GiveUpPrefix = "Gave up at ";
// Starts counted within this window…
inline constexpr double CrashWindowSeconds = 300.0;
// …before the launcher gives up.
inline constexpr std::size_t StartLimit = 5;

// A start stamp: the local time in "%D %T" (12/16/26 12:10:10).
std::string crashStamp(std::time_t time);

// The entries of the file: its text split at every line feed, a last line without one
// included. A missing or unreadable file reads as one empty entry, which pruning drops.
std::vector<std::string> readCrashList(const std::string& path);

// After a give-up the list starts afresh; otherwise entries whose stamp lies more than the
// window before now are dropped, and so are entries without a readable stamp.
void pruneCrashList(std::vector<std::string>& entries, std::time_t now);

// Appends prefix + the stamp of now and rewrites the whole file (mode 0600). A write that
// fails is ignored: the service must still start when the log folder is missing.
void appendCrashEntry(std::vector<std::string>& entries, const std::string& prefix, std::time_t now,
                      const std::string& path);

} // namespace Tivor::Boot
