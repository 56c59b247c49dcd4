#pragma once

#include "Tivor/Firewall/FirewallTools.h"

#include <optional>
#include <string>

namespace Tivor {

// The product's nftables table "inet hx_firewall", the only one ever touched. Its handle
// stands for the packet filter's enable reference: a table deleted from outside comes back
// under another handle, so an old handle no longer matches.
class NftDriver {
public:
    static constexpr const char* Table = "inet hx_firewall";

    // The rule groups of one load; each line ends with "\n".
    struct Groups {
        std::string nat;
        std::string rdr;
        std::string pass;
    };

    explicit NftDriver(FirewallTools tools) : _tools(std::move(tools)) {}

    // Creates the table when it is missing; its handle, or none when nft failed.
    std::optional<std::string> enable() const;
    // The handle of the table as listed now; none when it does not exist.
    std::optional<std::string> handle() const;
    // Replaces the table's rules by the groups in one transaction.
    bool load(const Groups& groups) const;
    bool flush() const;
    bool remove(const std::string& handle) const;

    // The transaction load() feeds to "nft -f -".
    static std::string transaction(const Groups& groups);
    // The handle in nft's echo of "add table" or in the first line of "list table"; none
    // when the text holds no such line.
    static std::optional<std::string> echoedHandle(const std::string& output);
    static std::optional<std::string> listedHandle(const std::string& output);

private:
    FirewallTools _tools;
};

} // namespace Tivor
