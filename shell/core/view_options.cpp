/*
 * Turns a window record, the application identity and the user's environment into the ViewOptions
 * a view is created with. ComposeViewOptions fills them step by step and returns the first error
 * from the profile folder, engine arguments or proxy. ProfileToClaim resolves the first window's
 * profile separately, without composing a view.
 */
#include "shell/core/view_options.h"

namespace shell {

std::string StartUrl(const WindowConfig& record, const Backend& backend) {
  struct Visitor {
    const WindowConfig& record;
    const Backend& backend;
    std::string operator()(const AppPage& page) const {
      // Leading slashes go so that exactly one follows the origin: "a.html" and "//a.html" both
      // end in "/a.html", and an empty path ends in "/".
      std::string_view path = page.path;
      while (path.starts_with('/')) path.remove_prefix(1);
      return backend.AssetOrigin(kAssetProtocol, record.useHttpsScheme) + "/" + std::string(path);
    }
    std::string operator()(const ExternalUrl& u) const { return u.url.Serialize(); }
    std::string operator()(const CustomProtocolUrl& u) const { return u.url.Serialize(); }
  };
  return std::visit(Visitor{record, backend}, record.url);
}

Result<ViewOptions> ComposeViewOptions(const AppConfig& config, const WindowConfig& record, const Backend& backend,
                                       const UserEnvironment& env) {
  ViewOptions options;
  options.url = StartUrl(record, backend);

  auto profile = ProfileFolder(record.dataDirectory, config.identifier, env);
  if (!profile) return profile.error();
  options.profile_dir = *profile;
  // Takes the profile_dir set just above, so it has to come after it.
  options.cache_dir = CacheFolder(record.dataDirectory, options.profile_dir, config.identifier, env);
  options.ephemeral = record.incognito;

  auto args = EngineArguments(record.additionalBrowserArgs, record.proxyUrl);
  if (!args) return args.error();
  options.engine_args = std::move(*args);
  if (record.proxyUrl) {
    // Checked even when additionalBrowserArgs replaces the arguments: Linux applies it itself.
    auto proxy = ProxyServer(*record.proxyUrl);
    if (!proxy) return proxy.error();
    options.proxy = std::move(*proxy);
  }
  options.languages = EngineLanguages(env.ui_locales);
  // The first engine language also chooses the language of the shell's own texts.
  if (!options.languages.empty()) options.language = options.languages.front();
  options.text_language = ShellLanguage(options.language);

  options.user_agent = record.userAgent;
  options.javascript_disabled = record.javascriptDisabled;
  options.zoom_hotkeys = record.zoomHotkeysEnabled;
  options.devtools = false;  // never switched on, whatever the record says
  options.autoplay_without_gesture = true;
  options.background = record.backgroundColor;
  options.asset_scheme = std::string(kAssetProtocol);
  options.asset_https = record.useHttpsScheme;
  options.app_name = config.productName.value_or(config.identifier);
  options.app_id = config.identifier;
  return options;
}

std::optional<ProfileClaim> ProfileToClaim(const AppConfig& config, const UserEnvironment& env) {
  if (config.app.windows.empty() || config.app.windows.front().incognito) return std::nullopt;
  // Must use the same inputs as ComposeViewOptions does for this window, or the claimed folder
  // would differ from the one its view uses.
  auto folder = ProfileFolder(config.app.windows.front().dataDirectory, config.identifier, env);
  if (!folder) return std::nullopt;
  // A successful result may itself hold no folder, the engine's default; that is still a claim,
  // unlike nullopt.
  return ProfileClaim{*folder};
}

}  // namespace shell
