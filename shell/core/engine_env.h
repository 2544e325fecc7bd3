// Portable rules for the browser engine's environment: profile folder, engine arguments and
// language. Pure functions; the OS lookups that feed them live in each backend's os file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/lexical_path.h"
#include "shell/core/result.h"
#include "shell/core/url.h"

namespace shell {

using PathStyle = lexical_path::Style;

// What the OS tells about the user, read once per view by ReadUserEnvironment (os.h).
struct UserEnvironment {
  std::optional<std::string> app_data_folder;  // Linux: $XDG_DATA_HOME or ~/.local/share; Windows: Local AppData
  std::optional<std::string> cache_folder;     // Linux: $XDG_CACHE_HOME or ~/.cache; Windows: none
  std::vector<std::string> ui_locales;         // interface languages as the OS names them, preferred first
  PathStyle path_style = PathStyle::posix;
};

// Engine arguments always given unless the record replaces them.
inline constexpr std::string_view kDefaultEngineArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";

// An XDG base folder: `xdg_value` when it is an absolute path (the XDG rule ignores relative
// ones), else `home` + "/" + `fallback`; none when neither gives an absolute path.
std::optional<std::string> XdgFolder(std::optional<std::string_view> xdg_value, std::optional<std::string_view> home,
                                     std::string_view fallback);

// The browser profile folder. An absolute `data_directory` is taken as it is; a relative one is
// resolved inside the application's own folder (<app data>/<identifier>/<relative>), never against
// the working directory, and is an error when that folder is unknown; one that is neither (Windows
// "C:p", "\p") is an error. Without `data_directory`:
// <app data>/<identifier>, or none (the engine's own default) when the app-data folder is unknown.
Result<std::optional<std::string>> ProfileFolder(const std::optional<std::string>& data_directory,
                                                 std::string_view identifier, const UserEnvironment& env);

// The engine's cache folder (Linux): <cache>/<identifier>, or "cache" inside a profile folder the
// record chose itself so that two profiles never share caches; none when neither is known.
std::optional<std::string> CacheFolder(const std::optional<std::string>& data_directory,
                                       const std::optional<std::string>& profile_folder, std::string_view identifier,
                                       const UserEnvironment& env);

// "http://host:port" or "socks5://host:port" from the record's `proxyUrl`. An http proxy without a
// port uses 80; any other scheme, a missing host or a socks5 proxy without a port is an error.
Result<std::string> ProxyServer(const Url& proxy);

// The browser-process arguments: `additional_browser_args` exactly when given, else the defaults
// followed by " --proxy-server=<ProxyServer>" when `proxy` is given.
Result<std::string> EngineArguments(const std::optional<std::string>& additional_browser_args,
                                    const std::optional<Url>& proxy);

// A BCP 47 tag from a locale name: "ru_RU.UTF-8" and "ru-RU" give "ru-RU", "sr_RS@latin" gives
// "sr-RS", "de" gives "de"; none for "C", "POSIX" and names that are not languages.
std::optional<std::string> LanguageTag(std::string_view locale);

// The interface locales by gettext's precedence: LC_ALL, else LC_MESSAGES, else LANG decides the
// locale; LANGUAGE's colon-separated list goes first unless that locale is "C" or "POSIX".
std::vector<std::string> PosixUiLocales(std::optional<std::string_view> language, std::optional<std::string_view> lc_all,
                                        std::optional<std::string_view> lc_messages,
                                        std::optional<std::string_view> lang);

// The engine's languages from the interface locales: tags in order, duplicates and non-languages
// dropped; empty leaves the engine's own default.
std::vector<std::string> EngineLanguages(const std::vector<std::string>& ui_locales);

// An engine variable the shell removes from its environment before the engine starts: each would
// let any local program into the page, or take the page process's walls down, from outside.
struct RemovedEngineVariable {
  std::string_view name;
  std::string_view why;
};
inline constexpr RemovedEngineVariable kRemovedEngineVariables[] = {
    {"WEBKIT_INSPECTOR_SERVER", "a remote inspector on a socket, unauthenticated"},
    {"WEBKIT_INSPECTOR_HTTP_SERVER", "a remote inspector over HTTP, unauthenticated"},
    {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "switches the page process's sandbox off"},
    {"WEBKIT_ENABLE_DEBUG_PERMISSIONS_IN_SANDBOX", "widens what the sandboxed page process may reach"},
    {"WEBKIT_INJECTED_BUNDLE_PATH", "loads a library of anyone's choosing into every page process"},
};

// Removes every variable of kRemovedEngineVariables from the process environment.
void RemoveEngineVariables();

}  // namespace shell
