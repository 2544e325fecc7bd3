// The window record: one top-level window and the browser view that fills it.
// Field names are the record's keys; defaults are those of a record built without the field.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/core/url.h"

namespace shell {

// Title of a window whose record gives none.
inline constexpr std::string_view kGenericWindowTitle = "Shell Application";

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Color&) const = default;
};

struct Position {
  double x = 0, y = 0;
  bool operator==(const Position&) const = default;
};

struct OverflowMargin {
  std::uint32_t width = 0, height = 0;
  bool operator==(const OverflowMargin&) const = default;
};

// A flag (true: guard with a zero margin) or a margin.
using PreventOverflow = std::variant<bool, OverflowMargin>;

enum class Theme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };
enum class ScrollBarStyle { default_, fluentOverlay };
enum class BackgroundThrottlingPolicy { disabled, suspend, throttle };

enum class Effect {
  appearanceBased, light, dark, mediumLight, ultraDark, titlebar, selection, menu, popover, sidebar,
  headerView, sheet, windowBackground, hudWindow, fullScreenUI, tooltip, contentBackground,
  underWindowBackground, underPageBackground, mica, micaDark, micaLight, tabbed, tabbedDark,
  tabbedLight, blur, acrylic,
};
enum class EffectState { followsWindowActiveState, active, inactive };

struct WindowEffects {
  std::vector<Effect> effects;
  std::optional<EffectState> state;
  std::optional<double> radius;
  std::optional<Color> color;
  bool operator==(const WindowEffects&) const = default;
};

// The three kinds of page address.
struct AppPage {  // a relative path into the asset table
  std::string path;
  bool operator==(const AppPage&) const = default;
};
struct ExternalUrl {  // http or https, loaded from the network
  Url url;
  bool operator==(const ExternalUrl&) const = default;
};
struct CustomProtocolUrl {  // any other scheme
  Url url;
  bool operator==(const CustomProtocolUrl&) const = default;
};
using WebviewUrl = std::variant<AppPage, ExternalUrl, CustomProtocolUrl>;

// Classifies a parsed absolute URL into an external or a custom-protocol address.
WebviewUrl MakeWebviewUrl(Url url);

struct WindowConfig {
  std::string label = "main";                                      //  1 unique name
  bool create = true;                                              //  2 created by the platform at start
  WebviewUrl url = AppPage{"index.html"};                          //  3 first page
  std::optional<std::string> userAgent;                            //  4 replaces the engine's UA
  bool dragDropEnabled = true;                                     //  5 shell's own drop handling
  bool center = false;                                             //  6 centre on the monitor
  std::optional<double> x;                                         //  7 position, only as a pair
  std::optional<double> y;                                         //  8
  double width = 800;                                              //  9 client area, logical px
  double height = 600;                                             // 10
  std::optional<double> minWidth;                                  // 11 size limits, each alone
  std::optional<double> minHeight;                                 // 12
  std::optional<double> maxWidth;                                  // 13
  std::optional<double> maxHeight;                                 // 14
  std::optional<PreventOverflow> preventOverflow;                  // 15 keep inside the work area
  bool resizable = true;                                           // 16
  bool maximizable = true;                                         // 17
  bool minimizable = true;                                         // 18
  bool closable = true;                                            // 19
  std::string title = std::string(kGenericWindowTitle);            // 20
  bool fullscreen = false;                                         // 21
  bool focus = true;                                               // 22 take focus when created
  bool focusable = true;                                           // 23
  bool transparent = false;                                        // 24
  bool maximized = false;                                          // 25
  bool visible = true;                                             // 26
  bool decorations = true;                                         // 27
  bool alwaysOnBottom = false;                                     // 28
  bool alwaysOnTop = false;                                        // 29
  bool visibleOnAllWorkspaces = false;                             // 30
  bool contentProtected = false;                                   // 31
  bool skipTaskbar = false;                                        // 32
  std::optional<std::string> windowClassname;                      // 33
  std::optional<Theme> theme;                                      // 34 absent: follow the system
  TitleBarStyle titleBarStyle = TitleBarStyle::visible;            // 35
  std::optional<Position> trafficLightPosition;                    // 36
  bool hiddenTitle = false;                                        // 37
  bool acceptFirstMouse = false;                                   // 38
  std::optional<std::string> tabbingIdentifier;                    // 39
  std::optional<std::string> additionalBrowserArgs;                // 40 replaces the default args
  bool shadow = true;                                              // 41
  std::optional<WindowEffects> windowEffects;                      // 42
  bool incognito = false;                                          // 43 ephemeral profile
  std::optional<std::string> parent;                               // 44 owner window's label
  std::optional<Url> proxyUrl;                                     // 45
  bool zoomHotkeysEnabled = false;                                 // 46
  bool browserExtensionsEnabled = false;                           // 47
  bool useHttpsScheme = false;                                     // 48 asset origin over https
  std::optional<bool> devtools;                                    // 49
  std::optional<Color> backgroundColor;                            // 50
  std::optional<BackgroundThrottlingPolicy> backgroundThrottling;  // 51
  bool javascriptDisabled = false;                                 // 52
  bool allowLinkPreview = true;                                    // 53
  bool disableInputAccessoryView = false;                          // 54
  std::optional<std::string> dataDirectory;                        // 55 profile folder (UTF-8 path)
  std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier; // 56
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::default_;        // 57
  std::optional<std::string> activityName;                         // 58
  std::optional<std::string> createdByActivityName;                // 59
  std::optional<std::string> requestedBySceneIdentifier;           // 60
  bool generalAutofillEnabled = true;                              // 61

  bool operator==(const WindowConfig&) const = default;
};

}  // namespace shell
