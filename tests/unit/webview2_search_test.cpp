/*
 * Checks how a WebView2 runtime is chosen, from comparing version texts to naming the DLL to load.
 * Overrides are resolved first from environment and policy, then they steer both the channel order
 * and LocateRuntime. Registry, file system and environment are reached through callbacks, so maps
 * and sets stand in for a real machine and no runtime has to be installed. The tests pin the
 * precedence at each stage, and which bad entries are skipped and which end the search.
 */
#include "shell/win32/webview2_search.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace webview2 {
namespace {

// A version needs exactly four decimal parts. The third row shows that the first differing part
// decides: 121 beats 120 although all the later parts are smaller. The largest part accepted is
// 4294967295, the top of an unsigned 32-bit number; one more makes the text malformed rather than
// wrapping round to 0.
TEST(WebView2Version, ComparesNumericallyAndRejectsMalformedText) {
  struct Case {
    std::wstring_view a, b;
    // Empty when a text is malformed, so that bad input cannot pass for equality. The check is
    // exact: -1 and 1 are required, not just the sign.
    std::optional<int> expected;
  };
  const Case cases[] = {
      {L"120.0.2210.91", L"120.0.2210.91", 0},
      {L"120.0.2210.91", L"120.0.2210.100", -1},  // numeric, not text order
      {L"121.0.0.0", L"120.9.9999.9999", 1},
      {L"120.0.2210.91 beta", L"120.0.2210.91", 0},  // channel suffix ignored
      {L"0.0.0.1", L"0.0.0.0", 1},
      {L"4294967295.0.0.0", L"1.0.0.0", 1},
      {L"1.2.3", L"1.2.3.0", std::nullopt},
      {L"1.2.3.4.5", L"1.2.3.4", std::nullopt},
      {L"1..3.4", L"1.2.3.4", std::nullopt},
      {L"1.2.3.x", L"1.2.3.4", std::nullopt},
      {L"-1.2.3.4", L"1.2.3.4", std::nullopt},
      {L"4294967296.0.0.0", L"1.0.0.0", std::nullopt},
      {L"", L"1.0.0.0", std::nullopt},
      {L" 1.0.0.0", L"1.0.0.0", std::nullopt},
  };
  for (const Case& c : cases) {
    // Copied into std::wstring because gtest messages can print that type, while a wide view has
    // no such support.
    EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << std::wstring(c.a) << L" vs " << std::wstring(c.b);
  }
}

// Policy values keyed by (root, setting, value name).
using PolicyTable = std::map<std::tuple<PolicyRoot, std::wstring, std::wstring>, std::wstring>;

// Each lambda captures its map by value, so the returned callbacks stay valid after the arguments
// are gone. A missing key gives nullopt, but a key stored with empty text gives an empty string,
// which lets the tests tell the two apart.
OverrideSources Sources(std::map<std::wstring, std::wstring> environment, PolicyTable policy) {
  return {
      [environment](std::wstring_view name) -> std::optional<std::wstring> {
        const auto found = environment.find(std::wstring(name));
        if (found == environment.end()) return std::nullopt;
        return found->second;
      },
      [policy](PolicyRoot root, std::wstring_view setting, std::wstring_view value) -> std::optional<std::wstring> {
        const auto found = policy.find({root, std::wstring(setting), std::wstring(value)});
        if (found == policy.end()) return std::nullopt;
        return found->second;
      },
  };
}

// The root outranks the value name: the machine's "*" beats the user's entry for Veltarin.exe.
// Only within one root does the executable name come before "*", which is why ChannelSearchKind
// gives 1 and not 0.
TEST(WebView2Overrides, EnvironmentThenMachineThenUserPolicy) {
  const PolicyTable policy{
      {{PolicyRoot::kMachine, L"BrowserExecutableFolder", L"*"}, L"machine-any"},
      {{PolicyRoot::kUser, L"BrowserExecutableFolder", L"Veltarin.exe"}, L"user-exe"},
      {{PolicyRoot::kUser, L"ReleaseChannels", L"*"}, L"2"},
      {{PolicyRoot::kMachine, L"ChannelSearchKind", L"*"}, L"0"},
      {{PolicyRoot::kMachine, L"ChannelSearchKind", L"Veltarin.exe"}, L"1"},
      {{PolicyRoot::kMachine, L"UserDataFolder", L"*"}, L"C:\\wildcard-not-allowed"},
      {{PolicyRoot::kUser, L"ReleaseChannelPreference", L"Veltarin.exe"}, L"1"},
  };
  const auto overrides = ResolveOverrides(
      Sources({{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"0"}, {L"WEBVIEW2_USER_DATA_FOLDER", L""}}, policy),
      L"Veltarin.exe");
  EXPECT_EQ(overrides.browserExecutableFolder, L"machine-any");  // machine before user, even "*"
  EXPECT_EQ(overrides.releaseChannels, L"2");
  EXPECT_EQ(overrides.channelSearchKind, L"1");  // executable name before "*"
  // Two sources are turned down here: the environment variable is set but empty, and the machine
  // policy has only a "*" entry, which does not count for this setting.
  EXPECT_EQ(overrides.userDataFolder, std::nullopt);
  EXPECT_EQ(overrides.releaseChannelPreference, L"0");  // environment before policy

  const auto fromEnvironment = ResolveOverrides(
      Sources({{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"D:\\fixed"}, {L"WEBVIEW2_USER_DATA_FOLDER", L"D:\\data"}},
              policy),
      L"Veltarin.exe");
  EXPECT_EQ(fromEnvironment.browserExecutableFolder, L"D:\\fixed");
  EXPECT_EQ(fromEnvironment.userDataFolder, L"D:\\data");
  // The override beats the folder passed by the caller, that folder is used when no override
  // exists, and with neither the result stays absent.
  EXPECT_EQ(EffectiveUserDataFolder(fromEnvironment, L"C:\\app"), L"D:\\data");
  EXPECT_EQ(EffectiveUserDataFolder(Overrides{}, L"C:\\app"), L"C:\\app");
  EXPECT_EQ(EffectiveUserDataFolder(Overrides{}, std::nullopt), std::nullopt);
}

// Entries 0 to 3 stand for stable, beta, dev and canary. The list only filters: "3,1" still gives
// beta before canary, and it takes a search kind or preference of 1 to reverse the order. An empty
// list filters nothing.
TEST(WebView2Overrides, ChannelOrder) {
  using enum Channel;
  struct Case {
    std::optional<std::wstring> channels, searchKind, preference;
    std::vector<Channel> expected;
  };
  const Case cases[] = {
      {{}, {}, {}, {kStable, kBeta, kDev, kCanary}},
      {{}, L"1", {}, {kCanary, kDev, kBeta, kStable}},
      {{}, {}, L" 1 ", {kCanary, kDev, kBeta, kStable}},
      {{}, L"0", L"2", {kStable, kBeta, kDev, kCanary}},
      {L"3,1", {}, {}, {kBeta, kCanary}},
      {L"3, 1", L"1", {}, {kCanary, kBeta}},
      {L"x,2", {}, {}, {kStable, kDev}},  // an unknown entry counts as stable
      {L"7", {}, {}, {kStable}},
      {L"", {}, {}, {kStable, kBeta, kDev, kCanary}},
  };
  for (const Case& c : cases) {
    Overrides overrides;
    overrides.releaseChannels = c.channels;
    overrides.channelSearchKind = c.searchKind;
    overrides.releaseChannelPreference = c.preference;
    EXPECT_EQ(ChannelSearchOrder(overrides), c.expected) << c.channels.value_or(L"-");
  }
}

// A machine with runtimes registered per hive and channel, and a set of files.
struct FakeMachine {
  std::map<std::pair<RegistryHive, std::wstring>, std::wstring> registry;
  std::set<std::wstring> files;
  std::map<std::wstring, std::wstring> dllVersions;

  // Registers the folder and creates its DLL together, as a usable runtime needs both. Tests that
  // want a broken registration write to the maps directly.
  void Install(RegistryHive hive, Channel channel, const std::wstring& folder) {
    registry[{hive, std::wstring(ClientId(channel))}] = folder;
    files.insert(RuntimeDllPath(folder));
  }

  // The callbacks hold a pointer to this machine and read it at call time, so it must outlive the
  // returned object. The leading path is the executable's folder, against which a relative
  // override is resolved.
  SearchEnvironment Environment() const {
    return {
        L"C:\\Program Files\\Veltarin",
        [this](RegistryHive hive, std::wstring_view id) -> std::optional<std::wstring> {
          const auto found = registry.find({hive, std::wstring(id)});
          if (found == registry.end()) return std::nullopt;
          return found->second;
        },
        [this](const std::wstring& path) { return files.count(path) > 0; },
        [this](const std::wstring& dll) -> std::optional<std::wstring> {
          const auto found = dllVersions.find(dll);
          if (found == dllVersions.end()) return std::nullopt;
          return found->second;
        },
    };
  }
};

// The channel is weighed before the hive: a stable runtime registered per user beats a beta
// registered per machine.
TEST(WebView2Locate, InstalledRuntimesByChannelThenMachineThenUser) {
  FakeMachine machine;
  const std::wstring userStable = L"C:\\Users\\u\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\119.0.2151.58";
  const std::wstring machineBeta = L"C:\\Program Files (x86)\\Microsoft\\Edge Beta\\Application\\121.0.2277.4";
  machine.Install(RegistryHive::kUser, Channel::kStable, userStable);
  machine.Install(RegistryHive::kMachine, Channel::kBeta, machineBeta);

  auto found = LocateRuntime({}, machine.Environment());
  ASSERT_EQ(found.error, SearchError::kNone);
  EXPECT_EQ(found.runtime->dllPath, userStable + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
  // No DLL version is set up in this test, so the version can come only from the last part of the
  // registered folder.
  EXPECT_EQ(found.runtime->version, L"119.0.2151.58");
  EXPECT_EQ(found.runtime->runtimeType, kRuntimeTypeInstalled);

  const std::wstring machineStable = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91\\";
  machine.Install(RegistryHive::kMachine, Channel::kStable, machineStable);
  found = LocateRuntime({}, machine.Environment());
  EXPECT_EQ(found.runtime->version, L"120.0.2210.91");  // per machine first; trailing separator tolerated

  Overrides previewFirst;
  previewFirst.channelSearchKind = L"1";
  found = LocateRuntime(previewFirst, machine.Environment());
  // With the order reversed, canary and dev are not registered, so beta is reached before stable.
  // Its name is appended to the version; stable gets no suffix.
  EXPECT_EQ(found.runtime->version, L"121.0.2277.4 beta");
}

// Four registrations, each unusable in its own way: a version of all zeros, a DLL that is not
// there, an empty folder, and a folder name that is no version.
TEST(WebView2Locate, SkipsUnusableRegistrations) {
  FakeMachine machine;
  machine.registry[{RegistryHive::kMachine, std::wstring(ClientId(Channel::kStable))}] = L"C:\\rt\\0.0.0.0";
  machine.files.insert(RuntimeDllPath(L"C:\\rt\\0.0.0.0"));
  machine.registry[{RegistryHive::kUser, std::wstring(ClientId(Channel::kStable))}] = L"C:\\rt\\120.0.1.2";
  machine.registry[{RegistryHive::kUser, std::wstring(ClientId(Channel::kBeta))}] = L"";
  machine.registry[{RegistryHive::kMachine, std::wstring(ClientId(Channel::kDev))}] = L"C:\\rt\\not-a-version";
  machine.files.insert(RuntimeDllPath(L"C:\\rt\\not-a-version"));
  EXPECT_EQ(LocateRuntime({}, machine.Environment()).error, SearchError::kNotFound);

  // Canary comes last in the default order, so finding it proves that the bad entries are passed
  // over instead of ending the search.
  machine.Install(RegistryHive::kUser, Channel::kCanary, L"C:\\canary\\122.0.2300.0");
  const auto found = LocateRuntime({}, machine.Environment());
  ASSERT_TRUE(found.runtime);
  EXPECT_EQ(found.runtime->version, L"122.0.2300.0 canary");

  Overrides stableOnly;
  stableOnly.releaseChannels = L"0";
  EXPECT_EQ(LocateRuntime(stableOnly, machine.Environment()).error, SearchError::kNotFound);
}

TEST(WebView2Locate, BrowserExecutableFolderOverrideWins) {
  FakeMachine machine;
  machine.Install(RegistryHive::kMachine, Channel::kStable, L"C:\\rt\\120.0.1.2");
  const std::wstring fixedDll = L"C:\\Program Files\\Veltarin\\runtime\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  machine.files.insert(fixedDll);
  // The folder is called "runtime" and tells no version, so here it has to be read from the DLL.
  machine.dllVersions[fixedDll] = L"118.0.2088.76";

  Overrides overrides;
  overrides.browserExecutableFolder = L"runtime";  // relative to the executable
  auto found = LocateRuntime(overrides, machine.Environment());
  ASSERT_EQ(found.error, SearchError::kNone);
  EXPECT_EQ(found.runtime->dllPath, fixedDll);
  EXPECT_EQ(found.runtime->version, L"118.0.2088.76");
  EXPECT_EQ(found.runtime->runtimeType, kRuntimeTypeFixedVersion);

  overrides.browserExecutableFolder = L"C:\\Program Files\\Veltarin\\runtime\\";
  EXPECT_EQ(LocateRuntime(overrides, machine.Environment()).runtime->dllPath, fixedDll);

  // A folder without a runtime does not fall back to the installed one.
  overrides.browserExecutableFolder = L"\\\\server\\share\\missing";
  EXPECT_EQ(LocateRuntime(overrides, machine.Environment()).error, SearchError::kNotFound);

  // A DLL without a readable version is no runtime either.
  machine.dllVersions.clear();
  // Back to the folder that worked above, so that the missing version is the only difference.
  overrides.browserExecutableFolder = L"runtime";
  EXPECT_EQ(LocateRuntime(overrides, machine.Environment()).error, SearchError::kNotFound);

  // An Edge browser folder is refused as kNotSupported, not kNotFound, although the fake machine
  // has no DLL there. The second spelling shows that letter case, slash direction and a missing
  // version folder make no difference.
  for (const wchar_t* edge : {L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\120.0.2210.91",
                              L"c:/program files (x86)/microsoft/EDGE/application"}) {
    overrides.browserExecutableFolder = edge;
    EXPECT_EQ(LocateRuntime(overrides, machine.Environment()).error, SearchError::kNotSupported) << edge;
  }
}

}  // namespace
}  // namespace webview2
