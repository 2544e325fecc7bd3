/*
 * Assembles the whole application context in code, with no configuration file read here.
 * BuildContext fills the configuration first, then the package data, then the policy, and returns
 * at the first step that fails, so a caller gets either a complete context or an error. The window
 * record and the permission tables come from MainWindowRecord and BuildPolicy, while the bundle
 * and security sections are fixed values.
 */
#include "context/context.h"

#include "veltarin/identity.h"

namespace veltarin {
namespace {

constexpr std::string_view kAuthors = "";
constexpr std::string_view kDescription = "Вельтарин — десктопное приложение";
constexpr std::string_view kSourcePackageName = "app";

shell::BundleSettings Bundle() {
  shell::BundleSettings b;
  b.active = true;
  b.targets = shell::BundleTargets::all;
  b.createUpdaterArtifacts = false;
  b.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"};
  b.useLocalToolsDir = false;
  b.windows.tsp = false;
  b.windows.webviewInstallMode.kind = shell::WebviewInstallMode::Kind::downloadBootstrapper;
  b.windows.webviewInstallMode.silent = true;
  b.windows.allowDowngrades = true;
  return b;
}

}  // namespace

shell::SecurityConfig SecuritySettings() {
  shell::SecurityConfig s;
  s.csp = std::nullopt;                                  // asset answers carry no policy header
  s.devCsp = std::nullopt;
  s.headers = std::nullopt;                              // and no configured headers
  s.capabilities = {};                                   // the resolved tables are the whole policy
  s.dangerousDisableAssetCspModification = false;
  s.assetProtocol.enable = false;                        // no file-reading protocol
  s.assetProtocol.scope = {};
  s.pattern = shell::BridgePattern::brownfield;          // requests go straight to the host
  s.freezePrototype = false;
  return s;
}

// Takes the inputs by value because the asset table has a single owner and is moved on into the
// context. A null table is passed along unchecked, as bench/bridge_bench.cpp does.
shell::Result<shell::Context> BuildContext(ContextInputs inputs) {
  shell::Context ctx;
  shell::AppConfig& c = ctx.config;
  c.schema = std::nullopt;
  c.productName = std::string(identity::kProductName);
  c.mainBinaryName = std::string(identity::kExecutableName);
  c.version = std::string(identity::kVersion);
  c.identifier = std::string(identity::kIdentifier);

  // This runs before the second parse below, so an address that is not http or https is already
  // refused with the window's own message.
  auto main_window = MainWindowRecord(inputs.service_url);
  if (!main_window) return main_window.error();
  c.app.windows.push_back(std::move(*main_window));
  c.app.trayIcon = std::nullopt;
  c.app.macOSPrivateApi = false;
  c.app.withGlobalScriptObject = false;
  c.app.enableToolkitAppId = false;
  c.app.security = SecuritySettings();

  auto dev_url = shell::ParseUrl(inputs.service_url);
  if (!dev_url) return shell::MakeError("invalid development address: " + dev_url.error().message);
  c.build.devUrl = std::move(*dev_url);
  c.build.frontendDist = "../stub";
  c.build.removeUnusedCommands = false;
  c.bundle = Bundle();
  c.plugins = {};

  // Name and version are read back from the configuration set above, so the two records cannot
  // differ; the optionals must be filled before this point.
  ctx.package.name = *c.productName;
  auto version = shell::ParseSemver(*c.version);
  if (!version) return shell::MakeError("invalid package version: " + version.error().message);
  ctx.package.version = std::move(*version);
  ctx.package.authors = kAuthors;
  ctx.package.description = kDescription;
  ctx.package.sourcePackageName = kSourcePackageName;

  auto policy = BuildPolicy();
  if (!policy) return policy.error();
  ctx.policy = std::move(*policy);

  ctx.assets = std::move(inputs.assets);
  ctx.defaultWindowIcon = inputs.default_window_icon;
  return ctx;
}

}  // namespace veltarin
