// The application configuration and package information carried in the context.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/semver.h"
#include "shell/core/url.h"
#include "shell/core/window_config.h"

namespace shell {

// ---- security section ----

struct CspDirectives {
  std::map<std::string, std::vector<std::string>> directives;  // directive -> sources
  bool operator==(const CspDirectives&) const = default;
};
using Csp = std::variant<std::string, CspDirectives>;  // a policy text or directives

// The thirteen headers the asset origin could add to its answers.
struct HeaderConfig {
  std::optional<std::string> accessControlAllowCredentials;
  std::optional<std::string> accessControlAllowHeaders;
  std::optional<std::string> accessControlAllowMethods;
  std::optional<std::string> accessControlExposeHeaders;
  std::optional<std::string> accessControlMaxAge;
  std::optional<std::string> crossOriginEmbedderPolicy;
  std::optional<std::string> crossOriginOpenerPolicy;
  std::optional<std::string> crossOriginResourcePolicy;
  std::optional<std::string> permissionsPolicy;
  std::optional<std::string> serviceWorkerAllowed;
  std::optional<std::string> timingAllowOrigin;
  std::optional<std::string> xContentTypeOptions;
  std::optional<std::string> shellCustomHeader;
  bool operator==(const HeaderConfig&) const = default;
};

struct AssetProtocolConfig {
  bool enable = false;
  std::vector<std::string> scope;  // allowed path globs
  bool operator==(const AssetProtocolConfig&) const = default;
};

enum class BridgePattern { brownfield, isolation };

struct SecurityConfig {
  std::optional<Csp> csp;                                      // none: no CSP header on asset answers
  std::optional<Csp> devCsp;                                   // never consulted when serving
  std::optional<HeaderConfig> headers;                         // none: no configured headers
  std::vector<std::string> capabilities;                       // empty: the resolved tables are the policy
  std::variant<bool, std::vector<std::string>> dangerousDisableAssetCspModification = false;
  AssetProtocolConfig assetProtocol;                           // off, empty scope
  BridgePattern pattern = BridgePattern::brownfield;           // requests go straight to the host
  bool freezePrototype = false;                                // no Object.freeze script
  bool operator==(const SecurityConfig&) const = default;
};

struct TrayIconConfig {
  std::string id;
  std::string iconPath;
  bool operator==(const TrayIconConfig&) const = default;
};

struct AppSection {
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  std::optional<TrayIconConfig> trayIcon;
  bool macOSPrivateApi = false;
  bool withGlobalScriptObject = false;   // inject the shell's global object into every page
  bool enableToolkitAppId = false;       // use the identifier as the Linux toolkit's app id
};

// ---- build settings: how the executable is produced; never acted on at run time ----

struct BuildSettings {
  std::optional<Url> devUrl;
  std::string frontendDist = "../stub";
  std::optional<std::string> runner;
  std::optional<std::string> beforeDevCommand;
  std::optional<std::string> beforeBuildCommand;
  std::optional<std::string> beforeBundleCommand;
  std::optional<std::vector<std::string>> features;
  std::vector<std::string> additionalWatchFolders;
  bool removeUnusedCommands = false;
};

// ---- packaging settings: read by installer builders; only webviewInstallMode at run time ----

enum class BundleTargets { all };

struct WebviewInstallMode {
  enum class Kind { skip, downloadBootstrapper, embedBootstrapper, offlineInstaller, fixedRuntime };
  Kind kind = Kind::downloadBootstrapper;
  bool silent = true;
  std::string fixedRuntimePath;  // only for fixedRuntime, relative to the resource folder
};

struct WindowsBundleSettings {
  std::optional<std::string> digestAlgorithm;
  std::optional<std::string> certificateThumbprint;
  std::optional<std::string> timestampUrl;
  bool tsp = false;
  std::optional<std::string> signCommand;
  WebviewInstallMode webviewInstallMode;
  bool allowDowngrades = true;
  std::optional<nlohmann::json> wix;
  std::optional<nlohmann::json> nsis;
};

struct BundleSettings {
  bool active = true;
  BundleTargets targets = BundleTargets::all;
  bool createUpdaterArtifacts = false;
  std::vector<std::string> icon;
  std::optional<std::string> publisher, homepage, copyright, license, licenseFile, category,
      shortDescription, longDescription;
  std::optional<std::vector<std::string>> resources, fileAssociations, externalBin;
  bool useLocalToolsDir = false;
  WindowsBundleSettings windows;
  // Linux, macOS, iOS and Android sections keep their defaults and carry nothing here.
};

struct AppConfig {
  std::optional<std::string> schema;
  std::optional<std::string> productName;
  std::optional<std::string> mainBinaryName;
  std::optional<std::string> version;
  std::string identifier;
  AppSection app;
  BuildSettings build;
  BundleSettings bundle;
  std::map<std::string, nlohmann::json> plugins;  // plug-in name -> settings
};

struct PackageInfo {
  std::string name;
  Semver version;
  std::string_view authors;
  std::string_view description;
  std::string_view sourcePackageName;
};

}  // namespace shell
