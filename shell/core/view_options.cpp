#include "shell/core/view_options.h"

namespace shell {

std::string StartUrl(const WindowConfig& record, const Backend& backend) {
  struct Visitor {
    const WindowConfig& record;
    const Backend& backend;
    std::string operator()(const AppPage& page) const {
      std::string_view path = page.path;
      while (path.starts_with('/')) path.remove_prefix(1);
      return backend.AssetOrigin(kAssetProtocol, record.useHttpsScheme) + "/" + std::string(path);
    }
    std::string operator()(const ExternalUrl& u) const { return u.url.Serialize(); }
    std::string operator()(const CustomProtocolUrl& u) const { return u.url.Serialize(); }
  };
  return std::visit(Visitor{record, backend}, record.url);
}

ViewOptions ComposeViewOptions(const AppConfig& config, const WindowConfig& record, const Backend& backend) {
  (void)config;
  ViewOptions options;
  options.url = StartUrl(record, backend);
  options.profile_dir = record.dataDirectory;
  options.ephemeral = record.incognito;
  options.user_agent = record.userAgent;
  options.proxy = record.proxyUrl;
  options.javascript_disabled = record.javascriptDisabled;
  options.zoom_hotkeys = record.zoomHotkeysEnabled;
  options.devtools = false;  // never switched on, whatever the record says
  options.background = record.backgroundColor;
  options.asset_scheme = std::string(kAssetProtocol);
  options.asset_https = record.useHttpsScheme;
  return options;
}

}  // namespace shell
