// How the shell finds a WebView2 runtime: the documented overrides, the
// channel order, the registry locations and the version rules. Pure logic:
// the registry, the environment and the file system come in as callbacks, so
// this file has no Windows dependency and is unit-tested on every platform.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webview2 {

// A runtime version "a.b.c.d", optionally followed by a space and a channel
// name ("121.0.2277.4 beta"), which is ignored.
using Version = std::array<std::uint32_t, 4>;
std::optional<Version> ParseVersion(std::wstring_view text);
// -1, 0 or 1; nothing when either text is not a version.
std::optional<int> CompareVersions(std::wstring_view a, std::wstring_view b);

enum class Channel { kStable, kBeta, kDev, kCanary };
// EdgeUpdate client id of the channel, in registry form with braces.
std::wstring_view ClientId(Channel channel);
// Suffix the version query appends for the channel: "" for the runtime itself.
std::wstring_view ChannelSuffix(Channel channel);

// One value per documented override; absent when neither the environment
// nor the policy key sets it.
struct Overrides {
  std::optional<std::wstring> browserExecutableFolder;
  std::optional<std::wstring> userDataFolder;
  std::optional<std::wstring> releaseChannels;
  std::optional<std::wstring> channelSearchKind;
  std::optional<std::wstring> releaseChannelPreference;
};

enum class PolicyRoot { kMachine, kUser };

struct OverrideSources {
  // Environment variable by name; empty values count as unset.
  std::function<std::optional<std::wstring>(std::wstring_view name)> environment;
  // REG_SZ value `valueName` under Software\Policies\Microsoft\Edge\WebView2\<setting>.
  std::function<std::optional<std::wstring>(PolicyRoot root, std::wstring_view setting,
                                            std::wstring_view valueName)>
      policy;
};

// Environment variable first; otherwise the policy key, machine before user,
// and within it the value named after the executable before "*" (which does
// not apply to the user data folder).
Overrides ResolveOverrides(const OverrideSources& sources, std::wstring_view executableName);

// Channels to try, in order: runtime, beta, dev, canary, restricted by the
// release-channels override and reversed by a search kind or release
// channel preference of "1".
std::vector<Channel> ChannelSearchOrder(const Overrides& overrides);

enum class RegistryHive { kMachine, kUser };

struct SearchEnvironment {
  // Directory of the running executable, for relative folders.
  std::wstring executableDirectory;
  // EBWebView value under Software\Microsoft\EdgeUpdate\ClientState\<client id>.
  std::function<std::optional<std::wstring>(RegistryHive hive, std::wstring_view clientId)> installedFolder;
  std::function<bool(const std::wstring& path)> fileExists;
  // ProductVersion from the version resource of a runtime DLL.
  std::function<std::optional<std::wstring>(const std::wstring& dllPath)> dllVersion;
};

// runtimeType argument of the runtime's environment export.
inline constexpr int kRuntimeTypeInstalled = 0;
inline constexpr int kRuntimeTypeFixedVersion = 1;

struct RuntimeLocation {
  std::wstring dllPath;
  // As the version query reports it: "<version>" or "<version> <channel>".
  std::wstring version;
  int runtimeType = 0;  // kRuntimeTypeInstalled or kRuntimeTypeFixedVersion
};

enum class SearchError { kNone, kNotFound, kNotSupported };

struct SearchResult {
  std::optional<RuntimeLocation> runtime;
  SearchError error = SearchError::kNotFound;
};

// A browser executable folder from the overrides wins; otherwise each
// channel in order, per machine before per user.
SearchResult LocateRuntime(const Overrides& overrides, const SearchEnvironment& environment);

// <version folder>\EBWebView\x64\EmbeddedBrowserWebView.dll
std::wstring RuntimeDllPath(std::wstring_view versionFolder);

// The user data folder override replaces the application's folder.
std::optional<std::wstring> EffectiveUserDataFolder(const Overrides& overrides,
                                                    const std::optional<std::wstring>& requested);

}  // namespace webview2
