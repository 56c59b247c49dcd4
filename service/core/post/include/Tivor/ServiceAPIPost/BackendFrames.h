#pragma once

// The in-process wire between the broker and everything that talks to it from inside the
// service (workers and posters). Both sides frame and read messages with these texts, so they
// live in one place.
namespace Tivor::ServiceAPI::BackendFrames {

inline constexpr const char* Address = "inproc://backend";
inline constexpr const char* WorkerReady = "WORKER_READY";
inline constexpr const char* ServerMsgNtf = "SERVER_MSG_NTF";
inline constexpr const char* ServerMsgResponse = "SERVER_MSG_RESPONSE";
inline constexpr const char* ConfigFilter = "CONFIG_FILTER";

} // namespace Tivor::ServiceAPI::BackendFrames
