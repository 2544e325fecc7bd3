/*
 * Turns the service address into the settings of the program's single window. The address is
 * parsed and its scheme checked before any setting is written, so a bad address yields an error
 * naming it and no record. Every other value is a constant, and optionals set to nullopt leave the
 * choice open.
 */
#include "context/context.h"

#include "veltarin/identity.h"

namespace veltarin {

shell::Result<shell::WindowConfig> MainWindowRecord(std::string_view service_url) {
  auto url = shell::ParseUrl(service_url);
  if (!url) return shell::MakeError("invalid service address `" + std::string(service_url) + "`: " + url.error().message);
  if (url->scheme != "http" && url->scheme != "https")
    return shell::MakeError("invalid service address `" + std::string(service_url) + "`: not an http(s) address");

  shell::WindowConfig w;
  // BuildPolicy grants commands to a window of exactly this label, so the two must change
  // together.
  w.label = "main";
  w.create = false;
  // Moves the parsed address away, so url must not be read below this line.
  w.url = shell::MakeWebviewUrl(std::move(*url));
  w.userAgent = std::nullopt;
  w.dragDropEnabled = false;
  w.center = true;
  w.x = std::nullopt;
  w.y = std::nullopt;
  w.width = 1400;
  w.height = 900;
  w.minWidth = 1024;
  w.minHeight = 700;
  w.maxWidth = std::nullopt;
  w.maxHeight = std::nullopt;
  w.preventOverflow = std::nullopt;
  w.resizable = true;
  w.maximizable = true;
  w.minimizable = true;
  w.closable = true;
  w.title = identity::kProductName;
  w.fullscreen = false;
  w.focus = true;
  w.focusable = true;
  w.transparent = false;
  w.maximized = false;
  w.visible = true;
  w.decorations = true;
  w.alwaysOnBottom = false;
  w.alwaysOnTop = false;
  w.visibleOnAllWorkspaces = false;
  w.contentProtected = false;
  w.skipTaskbar = false;
  w.windowClassname = std::nullopt;
  w.theme = std::nullopt;
  w.titleBarStyle = shell::TitleBarStyle::visible;
  w.trafficLightPosition = std::nullopt;
  w.hiddenTitle = false;
  w.acceptFirstMouse = false;
  w.tabbingIdentifier = std::nullopt;
  w.additionalBrowserArgs = std::nullopt;
  w.shadow = true;
  w.windowEffects = std::nullopt;
  w.incognito = false;
  w.parent = std::nullopt;
  w.proxyUrl = std::nullopt;
  w.zoomHotkeysEnabled = false;
  w.browserExtensionsEnabled = false;
  w.useHttpsScheme = false;
  w.devtools = std::nullopt;
  w.backgroundColor = std::nullopt;
  w.backgroundThrottling = std::nullopt;
  w.javascriptDisabled = false;
  w.allowLinkPreview = true;
  w.disableInputAccessoryView = false;
  w.dataDirectory = std::nullopt;
  w.dataStoreIdentifier = std::nullopt;
  w.scrollBarStyle = shell::ScrollBarStyle::default_;
  w.activityName = std::nullopt;
  w.createdByActivityName = std::nullopt;
  w.requestedBySceneIdentifier = std::nullopt;
  w.generalAutofillEnabled = true;
  return w;
}

}  // namespace veltarin
