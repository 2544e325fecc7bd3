/*
 * Computes the engine's folders, command-line arguments and languages from values the caller has
 * read from the system. ProfileFolder's result feeds CacheFolder, ProxyServer supplies the proxy
 * part of EngineArguments, and the names from PosixUiLocales can go through EngineLanguages, which
 * normalizes each with LanguageTag. These functions keep no state and report bad settings as
 * errors or as no value. RemoveEngineVariables is the exception: it changes the process
 * environment.
 */
#include "shell/core/engine_env.h"

#include <algorithm>

#include "shell/core/os.h"

namespace shell {
namespace {

// These helpers compare ASCII ranges directly, so the result does not depend on the process's C
// locale and bytes of UTF-8 text are never taken for letters.
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The encoding and modifier are cut off first, so "C.UTF-8" counts as the C locale too, as does a
// name with nothing before the dot.
bool IsCLocale(std::string_view locale) {
  const std::string_view base = locale.substr(0, locale.find_first_of(".@"));
  return base.empty() || base == "C" || base == "POSIX";
}

// Treats a variable that is set but empty like one that is not set, so the next one in precedence
// gets its turn.
std::optional<std::string_view> NonEmpty(std::optional<std::string_view> v) {
  if (v && !v->empty()) return v;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> XdgFolder(std::optional<std::string_view> xdg_value, std::optional<std::string_view> home,
                                     std::string_view fallback) {
  if (xdg_value && lexical_path::IsAbsolute(*xdg_value, PathStyle::posix)) return std::string(*xdg_value);
  // The home folder must be absolute as well; a relative one would make the result depend on the
  // working directory.
  if (home && lexical_path::IsAbsolute(*home, PathStyle::posix)) return lexical_path::Join(*home, fallback, PathStyle::posix);
  return std::nullopt;
}

Result<std::optional<std::string>> ProfileFolder(const std::optional<std::string>& data_directory,
                                                 std::string_view identifier, const UserEnvironment& env) {
  if (data_directory && data_directory->empty()) return MakeError("the window's data directory is an empty path");
  // Checked before the application-data folder is needed, so an absolute directory works even when
  // that folder is unknown.
  if (data_directory && lexical_path::IsAbsolute(*data_directory, env.path_style)) return std::optional(*data_directory);
  // Joined to the application's folder, "C:p" or "\p" would land on a drive's current folder or root.
  if (data_directory && !lexical_path::IsRelative(*data_directory, env.path_style))
    return MakeError("the window's data directory `" + *data_directory +
                     "` is relative to a drive or to its root: give an absolute folder or a relative one");
  if (!env.app_data_folder) {
    if (data_directory)
      return MakeError("cannot resolve the relative data directory `" + *data_directory +
                       "`: the user's application-data folder is unknown");
    // A success that holds no folder, unlike the error above: nothing specific was asked for, so
    // the engine may use its default.
    return std::optional<std::string>();
  }
  // With "/home/u/.local/share", "app" and the relative directory "p1" this gives
  // "/home/u/.local/share/app/p1".
  std::string folder = lexical_path::Join(*env.app_data_folder, identifier, env.path_style);
  if (data_directory) folder = lexical_path::Join(folder, *data_directory, env.path_style);
  return std::optional(std::move(folder));
}

std::optional<std::string> CacheFolder(const std::optional<std::string>& data_directory,
                                       const std::optional<std::string>& profile_folder, std::string_view identifier,
                                       const UserEnvironment& env) {
  // Both are tested because a profile folder also exists when the record chose none; that default
  // profile uses the user's cache folder instead.
  if (data_directory && profile_folder) return lexical_path::Join(*profile_folder, "cache", env.path_style);
  if (env.cache_folder) return lexical_path::Join(*env.cache_folder, identifier, env.path_style);
  return std::nullopt;
}

Result<std::string> ProxyServer(const Url& proxy) {
  const std::string text = proxy.Serialize();
  if (proxy.scheme != "http" && proxy.scheme != "socks5")
    return MakeError("unsupported proxy `" + text + "`: the scheme must be http or socks5");
  if (proxy.host.empty()) return MakeError("proxy `" + text + "` has no host");
  std::uint16_t port = 0;
  if (proxy.port) {
    port = *proxy.port;
  } else if (proxy.scheme == "http") {
    port = 80;  // the parser drops a scheme's default port
  } else {
    return MakeError("proxy `" + text + "` has no port");
  }
  // Only scheme, host and port are passed on; other parts of the URL do not reach the engine.
  return proxy.scheme + "://" + proxy.host + ":" + std::to_string(port);
}

Result<std::string> EngineArguments(const std::optional<std::string>& additional_browser_args,
                                    const std::optional<Url>& proxy) {
  // Given arguments replace everything, even when they are an empty string, and the proxy is then
  // neither added nor checked.
  if (additional_browser_args) return *additional_browser_args;
  std::string args(kDefaultEngineArgs);
  if (proxy) {
    auto server = ProxyServer(*proxy);
    if (!server) return server.error();
    args += " --proxy-server=" + *server;
  }
  return args;
}

// Splits the name at "_" or "-" and recognizes each part after the language by its length and
// characters: "zh_hans_cn.UTF-8" becomes "zh-Hans-CN". One part that fits no rule rejects the
// whole name.
std::optional<std::string> LanguageTag(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  std::string tag;
  std::size_t index = 0;
  while (true) {
    const std::size_t end = locale.find_first_of("_-");
    const std::string_view part = locale.substr(0, end);
    const bool letters = std::all_of(part.begin(), part.end(), IsAlpha);
    const bool digits = std::all_of(part.begin(), part.end(), IsDigit);
    std::string out(part);
    if (index == 0) {
      // The length limit is also what turns away "C", "POSIX" and an empty name.
      if (part.size() < 2 || part.size() > 3 || !letters) return std::nullopt;
      std::transform(out.begin(), out.end(), out.begin(), Lower);
    } else if (part.size() == 2 && letters) {  // region
      std::transform(out.begin(), out.end(), out.begin(), Upper);
    } else if (part.size() == 4 && letters) {  // script
      std::transform(out.begin(), out.end(), out.begin(), Lower);
      out[0] = Upper(out[0]);
    } else if (part.size() == 3 && digits) {  // numeric region
    } else if (part.size() >= 5 && part.size() <= 8 &&
               std::all_of(part.begin(), part.end(), [](char c) { return IsAlpha(c) || IsDigit(c); })) {  // variant
      std::transform(out.begin(), out.end(), out.begin(), Lower);
    } else {
      return std::nullopt;
    }
    tag += (index ? "-" : "") + out;
    ++index;
    if (end == std::string_view::npos) break;
    // After a trailing separator, as in "ru_", the next part is empty, matches no rule and gives
    // no tag.
    locale.remove_prefix(end + 1);
  }
  return tag;
}

std::vector<std::string> PosixUiLocales(std::optional<std::string_view> language, std::optional<std::string_view> lc_all,
                                        std::optional<std::string_view> lc_messages,
                                        std::optional<std::string_view> lang) {
  std::optional<std::string_view> locale = NonEmpty(lc_all);
  if (!locale) locale = NonEmpty(lc_messages);
  if (!locale) locale = NonEmpty(lang);
  std::vector<std::string> out;
  // Only the deciding variable is looked at: LC_ALL set to "C" gives an empty list even when LANG
  // names a language.
  if (!locale || IsCLocale(*locale)) return out;  // gettext ignores LANGUAGE in the C locale
  if (language) {
    std::string_view list = *language;
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      // Skips empty items, so "de::fr" gives "de" and "fr".
      if (colon != 0) out.emplace_back(list.substr(0, colon));
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  // Comes last as the fallback: LANGUAGE "de:fr" with LANG "ru_RU.UTF-8" gives "de", "fr",
  // "ru_RU.UTF-8". A repeated language is dropped later by EngineLanguages.
  out.emplace_back(*locale);
  return out;
}

std::vector<std::string> EngineLanguages(const std::vector<std::string>& ui_locales) {
  std::vector<std::string> out;
  for (const auto& locale : ui_locales) {
    auto tag = LanguageTag(locale);
    // Compares finished tags, not locale names, so "ru_RU.UTF-8" and "ru-RU" leave one "ru-RU",
    // while "de" and "de-DE" both stay.
    if (tag && std::find(out.begin(), out.end(), *tag) == out.end()) out.push_back(std::move(*tag));
  }
  return out;
}

void RemoveEngineVariables() {
  // Processes started later inherit this environment, so the call has no effect on an engine
  // process that is already running.
  for (const auto& variable : kRemovedEngineVariables) UnsetEnvVar(variable.name);
}

}  // namespace shell
