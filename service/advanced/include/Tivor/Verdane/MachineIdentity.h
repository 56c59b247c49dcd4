#pragma once

#include "Tivor/Util/SystemInfo.h"

#include <string>

namespace Tivor::Verdane {

// Where the engine control learns who this machine is. The defaults ask SystemInfo; tests
// hand in fixed facts.
class MachineIdentity {
public:
    virtual ~MachineIdentity() = default;
    virtual std::string getMuid() const = 0;
    virtual std::string getHostName() const = 0;
    virtual Util::SystemInfo::OSDescription getOSInfo() const = 0;
    virtual Util::SystemInfo::stringListPair getNetworkInterfaces() const = 0;
};

class SystemMachineIdentity : public MachineIdentity {
public:
    std::string getMuid() const override { return Util::SystemInfo::getMuid(); }
    std::string getHostName() const override { return Util::SystemInfo::getHostName(); }
    Util::SystemInfo::OSDescription getOSInfo() const override { return Util::SystemInfo::getOSInfo(); }
    Util::SystemInfo::stringListPair getNetworkInterfaces() const override
    {
        return Util::SystemInfo::getNetworkInterfaces();
    }
};

} // namespace Tivor::Verdane
