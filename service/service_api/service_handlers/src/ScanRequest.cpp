/*
 * Translates scan requests into calls on the scan manager and its answers back into messages.
 * Starting a scan merges the client's wishes with the configured exclusions and settings into one
 * ScanConfig, and the id it returns is what later requests send to name that scan. The manager
 * comes from the handler context and may be null, which each handler checks before using it. A
 * null manager gives id 0, an empty list or the first scan state, and an error text in the other
 * handlers.
 */
#include "ScanRequest.h"

#include <Tivor/Base/LogText.h>
#include <Tivor/Scan/ScanConfig.h>
#include <Tivor/Scan/ScanManager.h>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <new>

namespace Tivor::ServiceAPI {

namespace {

using Configuration::IConfigurationManager;

log4cplus::Logger scanLogger()
{
    return log4cplus::Logger::getInstance("scan");
}

// Excluded paths lose one trailing "/": the walk compares them with paths it builds without one.
std::vector<std::string> trimmedExclusions(const std::vector<std::string>& paths)
{
    std::vector<std::string> trimmed;
    trimmed.reserve(paths.size());
    for (const auto& path : paths) {
        // Just one slash goes: "/data/" becomes "/data", "/data//" becomes "/data/" and "/"
        // becomes an empty string. The empty check must come first, because back() on an empty
        // string is undefined.
        if (!path.empty() && path.back() == '/') {
            LOG4CPLUS_TRACE(scanLogger(), "Trimming the last '/' in the path: " << logSafe(path));
            trimmed.push_back(path.substr(0, path.size() - 1));
        } else {
            trimmed.push_back(path);
        }
    }
    return trimmed;
}

} // namespace

MsgArgsScanId* ScanStartReq::doProcessing(const MsgArgsScanConfig& args, std::string& error)
{
    // Allocated before anything is started, so running out of memory here cannot leave a scan
    // running whose id the client never learns.
    auto* result = new (std::nothrow) MsgArgsScanId();
    if (result == nullptr) {
        error = "Can't allocate memory for MsgArgsScanId";
        return nullptr;
    }
    const auto& request = args.configuration();
    const auto& configuration = context().configuration;
    constexpr auto Default = IConfigurationManager::PROFILE_DEFAULT;

    const bool managed = configuration.getBool(Default, "product.managed", false);
    std::vector<std::string> excludedPaths;
    // On a managed product the configured path exclusions apply only if the request asks for
    // permanent protection; otherwise they always apply. The client's own exclusions are added in
    // either case.
    if (!managed || request.usepermanentprotection()) {
        excludedPaths = configuration.getStringList(Default, "engine.fs.path.exclusion.list", false);
    }
    // Internal exclusions do not depend on the managed flag. They go to ScanConfig as a separate
    // list and are not trimmed.
    const auto internalPaths = configuration.getStringList(Default, "engine.fs.internal.path.exclusion.list", false);
    auto extensions = configuration.getStringList(Default, "engine.fs.file.extension.exclusion.list", false);
    const std::vector<std::string> paths(request.scanpaths().begin(), request.scanpaths().end());
    // The client's entries follow the configured ones, and duplicates are kept. The order shows in
    // the answer of the config request.
    excludedPaths.insert(excludedPaths.end(), request.excludedpaths().begin(), request.excludedpaths().end());
    extensions.insert(extensions.end(), request.excludedextensions().begin(), request.excludedextensions().end());

    ScanConfig::Options options;
    for (const auto& option : request.option()) {
        options.emplace(option.key(), option.value());
    }
    // A custom scan takes the network drive and symlink settings from the default profile, any
    // other scan type from the on-demand profile.
    const auto profile = request.scantype() == SCAN_TYPE_CUSTOM ? Default : IConfigurationManager::PROFILE_ON_DEMAND;
    options.emplace("scan_network_drives", configuration.getBool(profile, "engine.fs.analyze.network.drives.enable", false));
    options.emplace("scan_symlinks", configuration.getBool(profile, "engine.fs.analyze.symlinks.enable", false));

    const ScanConfig config(paths, trimmedExclusions(excludedPaths), internalPaths, extensions,
                            ScanConfig::OriginClient, request.scantype(), request.scanname(), options);
    ScanManager* manager = context().scanManager;
    // Id 0 tells the client that no scan was started; the error string stays empty. The client
    // identity goes along so that the manager knows who started the scan.
    result->set_scanid(manager != nullptr ? manager->startScan(config, clientIdentity(), -1) : 0);
    return result;
}

namespace {

// Runs one of the manager's bool operations, passed as a member pointer, so that pause, resume and
// cancel share their error handling. The error comes from the operation returning false, not from
// an id lookup here: the routes test gets it for a pause before the manager is initialized, but
// gets no error for the unknown id 9 once it runs.
void command(ScanManager* manager, bool (ScanManager::*operation)(int32_t), int32_t scanId, std::string& error)
{
    if (manager == nullptr || !(manager->*operation)(scanId)) {
        error = "Scan does not exist";
    }
}

} // namespace

void ScanPauseReq::doProcessing(const MsgArgsScanId& args, std::string& error)
{
    command(context().scanManager, &ScanManager::pauseScan, args.scanid(), error);
}

void ScanResumeReq::doProcessing(const MsgArgsScanId& args, std::string& error)
{
    command(context().scanManager, &ScanManager::resumeScan, args.scanid(), error);
}

void ScanCancelReq::doProcessing(const MsgArgsScanId& args, std::string& error)
{
    command(context().scanManager, &ScanManager::cancelScan, args.scanid(), error);
}

MsgArgsScanIdList* ScanListReq::doProcessing(std::string& error)
{
    auto* result = new (std::nothrow) MsgArgsScanIdList();
    if (result == nullptr) {
        error = "Can't allocate memory for MsgArgsScanIdList";
        return nullptr;
    }
    // Without a manager the answer is an empty list, not an error.
    if (ScanManager* manager = context().scanManager) {
        for (const int32_t id : manager->getScanList()) {
            result->add_scanidlist(id);
        }
    }
    return result;
}

MsgArgsScanState* ScanStateReq::doProcessing(const MsgArgsScanId& args, std::string& error)
{
    auto* result = new (std::nothrow) MsgArgsScanState();
    if (result == nullptr) {
        error = "Can't allocate memory for MsgArgsScanState";
        return nullptr;
    }
    ScanManager* manager = context().scanManager;
    const int32_t state = manager != nullptr ? manager->getScanState(args.scanid()) : 0;
    // The manager returns a plain integer, so a number that is no ScanState value is reported as
    // not started instead of being cast blindly. An unknown id gives no error either: the routes
    // test asks for id 9 and reads state 0.
    result->set_state(ScanState_IsValid(state) ? static_cast<ScanState>(state) : SCAN_STATE_NOT_STARTED);
    return result;
}

// Looks the scan up before allocating, so an unknown id costs no message. The answer holds the
// scan paths, excluded paths and excluded extensions; the scan's type, name and options are not
// sent back.
MsgArgsScanConfig* ScanConfigReq::doProcessing(const MsgArgsScanId& args, std::string& error)
{
    ScanConfig config;
    ScanManager* manager = context().scanManager;
    if (manager == nullptr || !manager->getScanConfig(args.scanid(), config)) {
        error = "Scan does not exist";
        return nullptr;
    }
    auto* result = new (std::nothrow) MsgArgsScanConfig();
    if (result == nullptr) {
        error = "Can't allocate memory for MsgArgsScanConfig";
        return nullptr;
    }
    auto* configuration = result->mutable_configuration();
    for (const auto& path : config.getPaths()) {
        configuration->add_scanpaths(path);
    }
    // These are the merged exclusions the scan was started with, so configured paths appear here
    // beside the client's, already trimmed.
    for (const auto& path : config.getExcludedPaths()) {
        configuration->add_excludedpaths(path);
    }
    for (const auto& extension : config.getExcludedExtensions()) {
        configuration->add_excludedextensions(extension);
    }
    return result;
}

// Passes on the pending shutdown flag and nothing else: paths, exclusions and options in the
// request are ignored. The id comes from the outer message, not from its configuration part.
void ScanConfigUpdateReq::doProcessing(const MsgArgsScanConfig& args, std::string& error)
{
    ScanConfig config;
    config.setPendingShutdown(args.configuration().pendingshutdown());
    ScanManager* manager = context().scanManager;
    if (manager == nullptr || !manager->updateScanConfig(args.scanid(), config)) {
        error = "Can't update config";
    }
}

// Attaches the calling client, named by the same clientIdentity() that a start request passes, to
// a scan that exists already.
void ScanAttachReq::doProcessing(const MsgArgsScanId& args, std::string& error)
{
    ScanManager* manager = context().scanManager;
    if (manager == nullptr || !manager->attachToScan(args.scanid(), clientIdentity())) {
        error = "Can't attach to scan";
    }
}

void ScanDetachReq::doProcessing(const MsgArgsScanId& args, std::string& error)
{
    ScanManager* manager = context().scanManager;
    if (manager == nullptr || !manager->detachFromScan(args.scanid(), clientIdentity())) {
        error = "Can't attach to scan";
    }
}

} // namespace Tivor::ServiceAPI
