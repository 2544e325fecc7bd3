/*
 * Pins down the access policy and security settings that are built into the application. The
 * catalog holds groups of permissions, each with a default set, and expanding a set gives the
 * table of commands a window may call, keyed like plugin:log|log. The tests check the catalog
 * first, then that table against a list written by hand, then the expansion on its own and the
 * settings. They share one policy, built on first use and only read afterwards. A deliberate
 * change to a permission or default set therefore needs a matching change to the numbers and lists
 * here.
 */
#include <gtest/gtest.h>

#include <set>

#include "context/context.h"
#include "shell/core/acl.h"

namespace {

using shell::acl::ExecutionContext;

// The static is filled by the first call, and later calls return the same object, so tests must
// not depend on changing it. EXPECT is used because ASSERT returns without a value and cannot
// stand in a function that returns one.
const shell::acl::Policy& Built() {
  static const shell::acl::Policy policy = [] {
    auto p = veltarin::BuildPolicy();
    EXPECT_TRUE(p) << p.error().message;
    return std::move(*p);
  }();
  return policy;
}

// A std::map is walked in key order, so the result is sorted and can be compared with a sorted
// list.
std::vector<std::string> Keys(const std::map<std::string, std::vector<shell::acl::Grant>>& table) {
  std::vector<std::string> out;
  for (const auto& [k, _] : table) out.push_back(k);
  return out;
}

// Keeps the order of the names as given; a caller that needs sorted keys must write them sorted.
std::vector<std::string> Prefixed(const std::string& prefix, std::initializer_list<const char*> names) {
  std::vector<std::string> out;
  for (const char* n : names) out.push_back(prefix + n);
  return out;
}

TEST(PermissionCatalog, HasTwelveGroupsAnd335Permissions) {
  const auto& catalog = Built().catalog;
  std::vector<std::string> groups;
  std::size_t permissions = 0;
  // The total is counted over every group found, so permissions in a group missing from the size
  // table below would still show.
  for (const auto& [key, group] : catalog) {
    groups.push_back(key);
    permissions += group.permissions.size();
    EXPECT_EQ(group.default_set.identifier, "default");
    EXPECT_EQ(group.default_set.description, "");
    EXPECT_TRUE(group.named_sets.empty()) << key;
  }
  // Comparing the whole list catches an extra group as well as a lost one.
  EXPECT_EQ(groups, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                              "core:resources", "core:tray", "core:webview", "core:window", "log",
                                              "opener"}));
  EXPECT_EQ(permissions, 335u);
  // The sizes add up to 335. They are even where each command has an allow and a deny permission:
  // 156 for core:window means 78 commands. The opener has 7, three such pairs and one scoped
  // permission. The core group has none of its own, as its default set refers to other groups.
  const std::map<std::string, std::size_t> sizes = {
      {"core", 0},      {"core:app", 30},      {"core:event", 8}, {"core:image", 10},   {"core:menu", 44}, {"core:path", 16},
      {"core:resources", 2}, {"core:tray", 24}, {"core:webview", 36}, {"core:window", 156}, {"log", 2}, {"opener", 7}};
  for (const auto& [key, n] : sizes) EXPECT_EQ(catalog.at(key).permissions.size(), n) << key;
}

TEST(PermissionCatalog, EveryCommandHasBothPermissionsAndOnlyDefaultUrlsIsScoped) {
  std::size_t scoped = 0;
  for (const auto& [key, group] : Built().catalog) {
    for (const auto& [id, p] : group.permissions) {
      EXPECT_EQ(id, p.identifier);
      EXPECT_FALSE(p.scope_deny);
      // The scoped permission lists addresses and names no command, so the pairing checks below do
      // not apply to it and the loop moves on.
      if (p.scope_allow) {
        ++scoped;
        EXPECT_EQ(key + ":" + id, "opener:allow-default-urls");
        EXPECT_TRUE(p.allow_commands.empty() && p.deny_commands.empty());
        // Each inner pair becomes a JSON object with the key url. The comparison is between
        // vectors, so the order of the four patterns counts too.
        const std::vector<nlohmann::json> urls = {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}},
                                                  {{"url", "https://*"}}};
        EXPECT_EQ(*p.scope_allow, urls);
        continue;
      }
      // One command each; its partner permission exists and names the same command the other way.
      const bool allow = id.starts_with("allow-");
      ASSERT_TRUE(allow || id.starts_with("deny-")) << id;
      const auto& commands = allow ? p.allow_commands : p.deny_commands;
      ASSERT_EQ(commands.size(), 1u) << id;
      EXPECT_TRUE((allow ? p.deny_commands : p.allow_commands).empty()) << id;
      // Commands are written with underscores and identifiers with dashes: bundle_type belongs to
      // allow-bundle-type, and its partner is deny-bundle-type, which must name bundle_type among
      // its denied commands.
      std::string dashed = commands[0];
      std::replace(dashed.begin(), dashed.end(), '_', '-');
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + dashed);
      const auto partner = group.permissions.find((allow ? "deny-" : "allow-") + dashed);
      ASSERT_NE(partner, group.permissions.end()) << id;
      EXPECT_EQ(allow ? partner->second.deny_commands : partner->second.allow_commands, commands);
    }
  }
  // Exactly one, so the check also fails if the scoped permission disappears and its branch is
  // never entered.
  EXPECT_EQ(scoped, 1u);
}

TEST(PermissionCatalog, DefaultSetsKeepTheirStoredOrder) {
  const auto& catalog = Built().catalog;
  // Members with a group in front refer to the default set of that group; the unprefixed ones
  // below are permissions of the group itself. The order is the stored one and not alphabetical,
  // so version comes before name.
  EXPECT_EQ(catalog.at("core").default_set.members,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(catalog.at("core:app").default_set.members,
            (std::vector<std::string>{"allow-version", "allow-name", "allow-toolkit-version", "allow-identifier",
                                      "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                                      "allow-supports-multiple-windows"}));
  EXPECT_EQ(catalog.at("opener").default_set.members,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
  // For the other sets the size, first and last member are checked. Where the size is 1, the first
  // and last are the same entry. With the 8 members of core:app, the core groups here add up to
  // the 92 commands of the resolved table.
  const std::map<std::string, std::pair<std::size_t, std::pair<const char*, const char*>>> ends = {
      {"core:event", {4, {"allow-listen", "allow-emit-to"}}},
      {"core:image", {5, {"allow-new", "allow-size"}}},
      {"core:menu", {22, {"allow-new", "allow-set-icon"}}},
      {"core:path", {8, {"allow-resolve-directory", "allow-is-absolute"}}},
      {"core:resources", {1, {"allow-close", "allow-close"}}},
      {"core:tray", {12, {"allow-new", "allow-set-show-menu-on-left-click"}}},
      {"core:webview", {4, {"allow-get-all-webviews", "allow-internal-toggle-devtools"}}},
      {"core:window", {28, {"allow-get-all-windows", "allow-internal-toggle-maximize"}}},
      {"log", {1, {"allow-log", "allow-log"}}},
  };
  for (const auto& [key, expected] : ends) {
    const auto& members = catalog.at(key).default_set.members;
    ASSERT_EQ(members.size(), expected.first) << key;
    EXPECT_EQ(members.front(), expected.second.first) << key;
    EXPECT_EQ(members.back(), expected.second.second) << key;
  }
}

TEST(ResolvedTable, IsTheExpansionOfTheCoreDefaultSet) {
  // The listing of the 92 keys, written out independently of the catalog.
  std::vector<std::string> expected;
  // Appends one group's keys; the groups are added in alphabetical order to keep the whole list
  // sorted.
  auto add = [&](std::vector<std::string> keys) { expected.insert(expected.end(), keys.begin(), keys.end()); };
  add(Prefixed("plugin:app|", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                               "supports_multiple_windows", "toolkit_version", "version"}));
  add(Prefixed("plugin:event|", {"emit", "emit_to", "listen", "unlisten"}));
  add(Prefixed("plugin:image|", {"from_bytes", "from_path", "new", "rgba", "size"}));
  add(Prefixed("plugin:menu|", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
                                "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                                "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                                "set_checked", "set_enabled", "set_icon", "set_text", "text"}));
  add(Prefixed("plugin:path|", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                                "resolve_directory"}));
  add(Prefixed("plugin:resources|", {"close"}));
  add(Prefixed("plugin:tray|", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                                "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                                "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}));
  add(Prefixed("plugin:webview|", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}));
  add(Prefixed("plugin:window|", {"activity_name", "available_monitors", "current_monitor", "cursor_position",
                                  "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
                                  "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
                                  "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
                                  "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                                  "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}));
  ASSERT_EQ(expected.size(), 92u);
  // The table is walked in key order, so a new name put in the wrong place would fail the
  // comparison below. This check points to the list as the cause.
  EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end()));

  const auto& policy = Built();
  const auto keys = Keys(policy.allowed_commands);
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(keys.front(), "plugin:app|bundle_type");
  EXPECT_EQ(keys.back(), "plugin:window|title");
  for (const auto& [key, grants] : policy.allowed_commands) {
    // Each command has a single grant, for the window main and for local content. No remote
    // address, webview or scope is attached, so a second grant or a wider one fails here.
    ASSERT_EQ(grants.size(), 1u) << key;
    const auto& g = grants[0];
    EXPECT_FALSE(g.scope_id) << key;
    ASSERT_EQ(g.windows.size(), 1u) << key;
    EXPECT_EQ(g.windows[0].text(), "main");
    EXPECT_TRUE(g.webviews.empty()) << key;
    EXPECT_EQ(g.context.kind, ExecutionContext::Kind::local) << key;
    EXPECT_FALSE(g.context.remote_url) << key;
  }
  // These commands must stay out of the table. The log and opener groups do have default sets, but
  // the default set of core does not include them.
  for (const char* absent : {"plugin:window|set_title", "plugin:webview|create_webview_window", "plugin:opener|open_url",
                             "plugin:log|log"})
    EXPECT_FALSE(policy.allowed_commands.contains(absent)) << absent;
  // The core defaults consist of plain allowances, so the tables for denials and scopes stay
  // empty.
  EXPECT_TRUE(policy.denied_commands.empty());
  EXPECT_TRUE(policy.command_scopes.empty());
  EXPECT_TRUE(policy.global_scope.allow.empty() && policy.global_scope.deny.empty());
  EXPECT_FALSE(policy.app_command_policy);
}

TEST(ResolvedTable, ExpansionRefusesWhatTheCatalogDoesNotHold) {
  const auto& catalog = Built().catalog;
  shell::acl::Grant grant;
  // First a group that does not exist, then an existing group with an unknown set: both are errors
  // and not empty results.
  EXPECT_FALSE(shell::acl::ResolveSet(catalog, "core:nothing", "default", grant));
  EXPECT_FALSE(shell::acl::ResolveSet(catalog, "core", "extra", grant));
  // The opener's default set holds the scoped permission, which a plain grant cannot carry.
  EXPECT_FALSE(shell::acl::ResolveSet(catalog, "opener", "default", grant));
  auto log = shell::acl::ResolveSet(catalog, "log", "default", grant);
  ASSERT_TRUE(log);
  // The plain set does expand: allow-log becomes the key plugin:log|log, built from the group and
  // the command name.
  EXPECT_EQ(Keys(log->allowed), std::vector<std::string>{"plugin:log|log"});
}

TEST(SecuritySettings, CarryTheBuildsValues) {
  const shell::SecurityConfig s = veltarin::SecuritySettings();
  EXPECT_FALSE(s.csp);
  EXPECT_FALSE(s.devCsp);
  EXPECT_FALSE(s.headers);
  EXPECT_TRUE(s.capabilities.empty());
  // The setting is either a flag or a list of names. Building the variant explicitly checks that
  // it holds the flag false and not an empty list.
  EXPECT_EQ(s.dangerousDisableAssetCspModification, (std::variant<bool, std::vector<std::string>>(false)));
  EXPECT_FALSE(s.assetProtocol.enable);
  EXPECT_TRUE(s.assetProtocol.scope.empty());
  EXPECT_EQ(s.pattern, shell::BridgePattern::brownfield);
  EXPECT_FALSE(s.freezePrototype);
  auto ctx = veltarin::BuildContext({"https://example.com/", nullptr, std::nullopt});
  ASSERT_TRUE(ctx);
  // The settings must also arrive unchanged in the configuration the application starts with, so
  // the two cannot drift apart.
  EXPECT_EQ(ctx->config.app.security, s);
}

}  // namespace
