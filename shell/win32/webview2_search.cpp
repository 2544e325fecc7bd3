#include "shell/win32/webview2_search.h"

#include <algorithm>

#include "shell/core/lexical_path.h"

namespace webview2 {
namespace {

// In the order of the enumeration, which is also the default search order. ChannelSearchOrder uses
// the enumerator values as indexes into an array of this size.
constexpr std::array kAllChannels{Channel::kStable, Channel::kBeta, Channel::kDev, Channel::kCanary};

// Returns a view into the caller's text, which must outlive it.
std::wstring_view Trim(std::wstring_view text) {
  while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.remove_suffix(1);
  return text;
}

// A non-negative decimal integer that fits in 32 bits, nothing else.
std::optional<std::uint32_t> ParseNumber(std::wstring_view text) {
  // Ten digits are enough for 4294967295, the largest value accepted, and the limit keeps the
  // 64-bit sum from overflowing. Signs and spaces are refused, so callers trim first where blanks
  // are allowed.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
  }
  if (value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Compares as a number: "1", " 1 " and "01" all count, while an unset or non-numeric value does
// not.
bool IsOne(const std::optional<std::wstring>& value) {
  return value && ParseNumber(Trim(*value)) == 1u;
}

std::wstring JoinPath(std::wstring_view directory, std::wstring_view name) {
  return shell::lexical_path::Join(directory, name, shell::lexical_path::Style::windows);
}

// The stable Edge browser may not serve as a runtime.
bool IsEdgeBrowserFolder(std::wstring_view path) {
  std::wstring folded(path);
  for (wchar_t& c : folded) {
    if (c == L'/') c = L'\\';
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return folded.find(L"\\edge\\application\\") != std::wstring::npos ||
         folded.ends_with(L"\\edge\\application");
}

// Trailing separators are dropped first, so "C:\Runtime\120.0.2210.91\" gives "120.0.2210.91" and
// not an empty text.
std::wstring_view LastComponent(std::wstring_view path) {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.remove_suffix(1);
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

bool IsUsableVersion(std::wstring_view text) {
  return CompareVersions(text, L"0.0.0.0").value_or(0) > 0;
}

// Ties a field of Overrides to its environment variable and its policy setting, so that one loop
// can resolve them all.
struct OverrideName {
  std::optional<std::wstring> Overrides::*field;
  std::wstring_view variable;
  std::wstring_view setting;
  bool allowsWildcard;
};

constexpr std::array kOverrideNames{
    OverrideName{&Overrides::browserExecutableFolder, L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"BrowserExecutableFolder", true},
    OverrideName{&Overrides::userDataFolder, L"WEBVIEW2_USER_DATA_FOLDER", L"UserDataFolder", false},
    OverrideName{&Overrides::releaseChannels, L"WEBVIEW2_RELEASE_CHANNELS", L"ReleaseChannels", true},
    OverrideName{&Overrides::channelSearchKind, L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"ChannelSearchKind", true},
    OverrideName{&Overrides::releaseChannelPreference, L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"ReleaseChannelPreference", true},
};

// Turns an empty text into none, so that the lookup goes on to the next source.
std::optional<std::wstring> NonEmpty(std::optional<std::wstring> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Version> ParseVersion(std::wstring_view text) {
  const auto space = text.find(L' ');
  if (space != std::wstring_view::npos) text = text.substr(0, space);
  Version version{};
  for (std::size_t part = 0; part < version.size(); ++part) {
    const auto dot = text.find(L'.');
    const bool last = part + 1 == version.size();
    // The last part must have no dot after it and the earlier ones must have one. "1.2.3"
    // therefore fails at its third part and "1.2.3.4.5" at its fourth.
    if (last != (dot == std::wstring_view::npos)) return std::nullopt;
    const auto number = ParseNumber(text.substr(0, dot));
    if (!number) return std::nullopt;
    version[part] = *number;
    text = last ? std::wstring_view{} : text.substr(dot + 1);
  }
  return version;
}

std::optional<int> CompareVersions(std::wstring_view a, std::wstring_view b) {
  const auto left = ParseVersion(a);
  const auto right = ParseVersion(b);
  if (!left || !right) return std::nullopt;
  if (*left < *right) return -1;
  if (*left > *right) return 1;
  return 0;
}

namespace {

// Each channel's EdgeUpdate client id and the suffix the version query appends.
struct ChannelNames {
  Channel channel;
  std::wstring_view clientId;
  std::wstring_view suffix;
};

constexpr std::array kChannelNames{
    ChannelNames{Channel::kStable, L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L""},
    ChannelNames{Channel::kBeta, L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}", L"beta"},
    ChannelNames{Channel::kDev, L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L"dev"},
    ChannelNames{Channel::kCanary, L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}", L"canary"},
};

// Empty names for a value outside the enumeration.
constexpr ChannelNames NamesOf(Channel channel) {
  const auto found = std::ranges::find(kChannelNames, channel, &ChannelNames::channel);
  return found == kChannelNames.end() ? ChannelNames{} : *found;
}

}  // namespace

std::wstring_view ClientId(Channel channel) { return NamesOf(channel).clientId; }

std::wstring_view ChannelSuffix(Channel channel) { return NamesOf(channel).suffix; }

Overrides ResolveOverrides(const OverrideSources& sources, std::wstring_view executableName) {
  Overrides overrides;
  for (const OverrideName& name : kOverrideNames) {
    std::optional<std::wstring> value;
    if (sources.environment) value = NonEmpty(sources.environment(name.variable));
    // The first non-empty value ends the search. As the wildcard is tried within each root, a
    // machine-wide "*" wins over a user's value for this very executable.
    for (PolicyRoot root : {PolicyRoot::kMachine, PolicyRoot::kUser}) {
      if (value || !sources.policy) break;
      value = NonEmpty(sources.policy(root, name.setting, executableName));
      if (!value && name.allowsWildcard) value = NonEmpty(sources.policy(root, name.setting, L"*"));
    }
    overrides.*name.field = std::move(value);
  }
  return overrides;
}

std::vector<Channel> ChannelSearchOrder(const Overrides& overrides) {
  // One flag per channel, so repeated entries collapse and the order in which the list names them
  // has no effect.
  std::array<bool, kAllChannels.size()> wanted{};
  if (overrides.releaseChannels && !Trim(*overrides.releaseChannels).empty()) {
    std::wstring_view list = *overrides.releaseChannels;
    while (true) {
      const auto comma = list.find(L',');
      // "3, 1" sets the flags of canary and beta, giving beta, canary. A trailing comma leaves an
      // empty last entry, which adds stable.
      const auto number = ParseNumber(Trim(list.substr(0, comma)));
      // Entries that are not a channel number count as the stable runtime.
      wanted[number && *number < wanted.size() ? *number : 0] = true;
      if (comma == std::wstring_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  } else {
    wanted.fill(true);
  }
  std::vector<Channel> order;
  for (Channel channel : kAllChannels) {
    if (wanted[static_cast<std::size_t>(channel)]) order.push_back(channel);
  }
  // Either setting is enough, and both together still reverse just once.
  if (IsOne(overrides.channelSearchKind) || IsOne(overrides.releaseChannelPreference)) {
    std::reverse(order.begin(), order.end());
  }
  return order;
}

std::wstring RuntimeDllPath(std::wstring_view versionFolder) {
  return JoinPath(versionFolder, L"EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

SearchResult LocateRuntime(const Overrides& overrides, const SearchEnvironment& environment) {
  // A folder named by an override is final: if it fails a check, the installed channels are not
  // tried. The bare `{}` returns below mean kNotFound, the default of SearchResult.
  if (overrides.browserExecutableFolder) {
    const std::wstring& given = *overrides.browserExecutableFolder;
    // A relative folder is taken from the executable's.
    const std::wstring folder = JoinPath(environment.executableDirectory, given);
    if (IsEdgeBrowserFolder(folder)) return {std::nullopt, SearchError::kNotSupported};
    const std::wstring dll = RuntimeDllPath(folder);
    if (!environment.fileExists(dll)) return {};
    // A folder given this way need not be named after its version, so the version comes from the
    // DLL itself; installed runtimes below take it from the folder name.
    const auto version = environment.dllVersion(dll);
    if (!version || !IsUsableVersion(*version)) return {};
    return {RuntimeLocation{dll, *version, kRuntimeTypeFixedVersion}, SearchError::kNone};
  }
  for (Channel channel : ChannelSearchOrder(overrides)) {
    for (RegistryHive hive : {RegistryHive::kMachine, RegistryHive::kUser}) {
      const auto folder = environment.installedFolder(hive, ClientId(channel));
      // A missing or unusable registration only skips this hive, and the search goes on with the
      // next hive or channel.
      if (!folder || folder->empty()) continue;
      std::wstring version(LastComponent(*folder));
      if (!IsUsableVersion(version)) continue;
      const std::wstring dll = RuntimeDllPath(*folder);
      if (!environment.fileExists(dll)) continue;
      // Added after the version check, for reporting: "121.0.2277.4" found under beta becomes
      // "121.0.2277.4 beta".
      if (!ChannelSuffix(channel).empty()) version.append(L" ").append(ChannelSuffix(channel));
      return {RuntimeLocation{dll, std::move(version), kRuntimeTypeInstalled}, SearchError::kNone};
    }
  }
  return {};
}

// With neither folder set the result is absent, which leaves the choice to the runtime.
std::optional<std::wstring> EffectiveUserDataFolder(const Overrides& overrides,
                                                    const std::optional<std::wstring>& requested) {
  return overrides.userDataFolder ? overrides.userDataFolder : requested;
}

}  // namespace webview2
