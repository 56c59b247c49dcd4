.pragma library

// What the screens share: screen identifiers, platform names, the configuration keys by their
// symbolic names, and the formatting rules of counters, dates and versions.

var screens = {
    start: "GData.screens.start",
    settings: "GData.screens.settings"
}

// Keyed by the toolkit's platform name; shown inside texts such as "MY %1 NOW".
var platforms = {
    "osx": QT_TRANSLATE_NOOP("GlobalData", "Mac"),
    "linux": QT_TRANSLATE_NOOP("GlobalData", "Linux")
}

function platformName(platform) {
    var name = platforms[platform]
    return name === undefined ? platform : qsTranslate("GlobalData", name)
}

var configuration = {
    INTER_FS_B: "interception.fs.enable",
    INTER_NETWORK_B: "interception.network.enable",
    INTER_FILE_B: "interception.file.enable",
    INTER_FILE_OPEN_TIME_U: "interception.file.open.timeout",
    INTER_PROCESS_B: "interception.process.enable",
    INTER_PROCESS_CREATE_U: "interception.process.create.timeout",
    INTER_NETWORK_TIME_U: "interception.network.timeout",
    INTER_NETWORK_HTTP_L: "interception.network.http.port.list",
    INTER_NETWORK_HTTPS_L: "interception.network.https.port.list",
    STOPWORD: "debug.stopword",
    ENG_FS_PATH_EXCL: "engine.fs.path.exclusion.list",
    ENG_FS_EXT_ECL: "engine.fs.file.extension.exclusion.list",
    ENG_URL_WHITE_LIST: "engine.url.filtering.white.list",
    ENG_URL_BLACK_LIST: "engine.url.filtering.black.list",
    URL_FLR_DENY_L: "engine.url.filtering.deny.category.list",
    URL_FLR_DENY_UNK_B: "engine.url.filtering.deny.unknown.enable",
    PROTECTION_URL_MALWARE_ENABLE: "protection.url.malware.enable",
    PROTECTION_AV_ENABLE: "protection.av.enable",
    PROTECTION_AV_AVAILABLE: "protection.av.available",
    PROTECTION_URL_FILTERING_ENABLE: "protection.url.filtering.enable",
    PROTECTION_AV_CRITICAL_AREA_LIST: "protection.av.critical.areas.list",
    ENGINE_FS_ANALYZE_ARCHIVE_CONTENT_ENABLE: "engine.fs.analyze.archive.content.enable",
    ENGINE_FS_HEURISCICS_ENABLE: "engine.fs.heuristics.enable",
    ENGINE_TECH_RUVELA_ENABLE: "engine.tech.ruvela.enable",
    ENGINE_FS_DETECT_VIRUS_ENABLE: "engine.fs.detect.virus.enable",
    ENGINE_FS_DETECT_SPYWARE_ENABLE: "engine.fs.detect.spyware.enable",
    ENGINE_FS_DETECT_HACKONGTOOL_ENABLE: "engine.fs.detect.hackingtool.enable",
    ENGINE_FS_DETECT_SUSPECT_ENABLE: "engine.fs.detect.suspect.enable",
    ENGINE_FS_DETECT_PUP_ENABLE: "engine.fs.detect.pup.enable",
    PRODUCT_LICENSE_USER_EMAIL: "product.license.user.email",
    PRODUCT_ID: "product.id",
    PRODUCT_TYPE: "product.type",
    PRODUCT_LANGUAGE: "product.language",
    LAST_UPDATE_DATETIME: "update.lastupdate.datetime",
    PROXY_HOST: "proxy.host",
    PROXY_PORT: "proxy.port",
    PROXY_USER: "proxy.user",
    PROXY_PASSWORD: "proxy.password",
    PROXY_ENABLED: "proxy.enabled",
    PROXY_TRANSACTION_ID: "proxy.transaction.id",
    ADM_FILE_ASKTOUSER_ENABLE: "adm.file.asktouser.enable",
    VPN_AUTOCONNECT_ENABLED: "module.vpn.autoconnect.enabled",
    VPN_AUTOCONNECT_COUNTRY: "module.vpn.autoconnect.country",
    VPN_AVAILABLE: "module.vpn.available",
    VPN_ENABLED: "module.vpn.enable"
}

// A look switch is on only when it reads exactly "true": "True" or "1" leave it off.
function isOn(value) {
    return value !== undefined && value !== null && String(value) === "true"
}

// Counters grow past what a tile can show: from 6 digits the last 3 give way to " K", from 9
// digits the last 6 to " M"; what remains carries the locale's group separators.
function formatCounter(value, locale) {
    var number = Math.round(Number(value))
    if (isNaN(number)) {
        number = 0
    }
    var digits = String(Math.abs(number)).length
    var suffix = ""
    if (digits >= 9) {
        number = Math.trunc(number / 1000000)
        suffix = " M"
    } else if (digits >= 6) {
        number = Math.trunc(number / 1000)
        suffix = " K"
    }
    return number.toLocaleString(locale, "f", 0) + suffix
}

// English ordinal of a day of the month: 1ST, 2ND, 3RD, 11TH, 21ST …
function daySuffix(day) {
    var last = day % 10
    var lastTwo = day % 100
    if (last === 1 && lastTwo !== 11) {
        return "ST"
    }
    if (last === 2 && lastTwo !== 12) {
        return "ND"
    }
    if (last === 3 && lastTwo !== 13) {
        return "RD"
    }
    return "TH"
}

// Versions are stored with a leading zero ("01.2.3"); one is dropped when a digit follows it,
// so "0.5" keeps its zero.
function displayVersion(version) {
    var text = version === undefined || version === null ? "" : String(version)
    if (text.length > 1 && text.charAt(0) === "0" && text.charAt(1) >= "0" && text.charAt(1) <= "9") {
        return text.substring(1)
    }
    return text
}

// A list of strings from the back-ends as a plain array, which their list parameters take.
function stringList(stored) {
    var list = []
    for (var i = 0; i < stored.length; ++i) {
        list.push(String(stored[i]))
    }
    return list
}
