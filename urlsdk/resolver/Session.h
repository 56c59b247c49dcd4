#pragma once

// A resolver session with one centre: its own settings, its last
// communication status, the checks of the centre's answers and the fail-over
// that marks it down. Sending still stands in: it has never talked to a
// centre, so the probe and the explicit authentication fail as unconnected.

#include "ProtocolFraming.h"
#include "RAVOException.h"
#include "RAVOObject.h"
#include "RAVOString.h"
#include "Settings.h"
#include "drx/Sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace RAVOSDK {

enum e_InternalCommStatus : int32_t {
    eCommStatusUnknown = -1,
    eCommStatusUp = 1,
    eCommStatusDown = 2,
};

class CSession : public IObject {
public:
    // Parses the session's own settings; host and port name the centre.
    void Init(const std::string& connectionString, const std::string& host, uint16_t port);

    int32_t GetCommStatus();
    int32_t GetLastCommStatus();
    int32_t GetLastCommStatus(ravostring& description);
    void SetLastCommStatus(e_InternalCommStatus status, const std::string& text);
    void AuthenticateEx(const char* text, ravostring& out1, ravostring& out2, int32_t& value);
    bool LoadAuthenticationDetails() { return false; }

    // The answer's and each op's status as the library's errors; a status
    // that says the centre is gone also marks the session down.
    void CheckResponse(const CProtocolResponse& response);
    void CheckResponseOP(const CProtocolResponseOP& op);
    // Every "ProtocolRetries"-th answer that does not parse fails over.
    void OnParsingError();
    void NotifyOnParsingError() { OnParsingError(); }
    // Marks the session down and asks for another centre.
    void TriggerFailOver(const std::string& text);
    void invalidate(const std::string& reason) { SetLastCommStatus(eCommStatusDown, reason); }
    // Who is asked for another centre when the session fails over (the
    // broker's worker); nobody until the broker sets it.
    void SetFailOverHandler(std::function<void()> handler) { m_failOver = std::move(handler); }

    // 202 for the HTTP statuses after which another centre is tried, else 0.
    static int ValidateHttpStatusCode(int status);
    // The id of the next request, process-wide: the first is 1.
    static int32_t NextRequestId() { return ++s_lRequestID; }

    const CPtr<CSettings>& GetSettings() const { return m_settings; }

private:
    static std::atomic<int32_t> s_lRequestID;

    CPtr<CSettings> m_settings;
    std::string m_sHost;
    uint16_t m_nPort = 0;
    drx::DRXCriticalSection m_StatusLock;
    e_InternalCommStatus m_eLastCommStatus = eCommStatusUnknown;
    std::string m_strLastCommStatus;
    std::atomic<int64_t> m_nParsingErrors{0};
    std::function<void()> m_failOver;
};

} // namespace RAVOSDK
