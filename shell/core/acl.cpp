/*
 * Answers whether a page may run a command, and builds the tables that answer rests on. ResolveSet
 * walks a permission catalog through Expander and files one grant under each command key it
 * reaches, in an allowed or a denied table. At request time Decide looks the key up in such
 * tables, denied first, and GrantFits then tests the page class, URL and labels of the request.
 * ClassifyPage supplies that page class from the origins MakeLocalOrigins has parsed. CommandKey
 * spells the keys when tables are built, and lookups compare them exactly with the command as
 * sent.
 */
#include "shell/core/acl.h"

#include <algorithm>

namespace shell::acl {
namespace {


// An empty pattern list matches no label.
bool AnyMatches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const GlobPattern& p) { return p.Matches(label); });
}

// The context must fit first, then a single label match is enough.
bool GrantFits(const Grant& grant, const Request& request) {
  switch (grant.context.kind) {
    case ExecutionContext::Kind::local:
      if (request.page != PageClass::local) return false;
      break;
    case ExecutionContext::Kind::remote:
      // A remote grant without a URL pattern, or a request without a page URL, fits nothing rather
      // than everything.
      if (request.page != PageClass::remote || !grant.context.remote_url || !request.page_url) return false;
      if (!grant.context.remote_url->Matches(request.page_url->Serialize())) return false;
      break;
    default:
      return false;
  }
  // Either list suffices: a grant naming only windows covers each view inside them, and one with
  // both lists empty never fits.
  return AnyMatches(grant.webviews, request.webview) || AnyMatches(grant.windows, request.window);
}

bool TableFits(const std::map<std::string, std::vector<Grant>>& table, const Request& request) {
  // std::string's ordering compares bytes, so the lookup is byte for byte.
  auto it = table.find(std::string(request.command));
  if (it == table.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const Grant& g) { return GrantFits(g, request); });
}

// Sets can overlap and reach the same permission twice, so a grant equal in scope, labels and
// context is stored once per key.
void AddGrant(std::map<std::string, std::vector<Grant>>& table, std::string key, const Grant& grant) {
  auto& grants = table[std::move(key)];
  auto same = [&](const Grant& g) {
    return g.scope_id == grant.scope_id && g.windows == grant.windows && g.webviews == grant.webviews &&
           g.context.kind == grant.context.kind && g.context.remote_url == grant.context.remote_url;
  };
  if (std::none_of(grants.begin(), grants.end(), same)) grants.push_back(grant);
}

// Holds references to the catalog and grant, so both must outlive it; `out` gathers results across
// the whole recursion.
struct Expander {
  const std::map<std::string, PermissionGroup>& catalog;
  const Grant& grant;
  ResolvedTables out;

  Result<void> ExpandSet(std::string_view group_key, std::string_view set_id, int depth) {
    // The outermost call has depth 0, so sets that include each other end in this error instead of
    // endless recursion.
    if (depth > 16) return MakeError("permission sets nest too deeply at `" + std::string(group_key) + "`");
    auto group = catalog.find(std::string(group_key));
    if (group == catalog.end()) return MakeError("unknown permission group `" + std::string(group_key) + "`");
    const PermissionSet* set = nullptr;
    // The default set is tried first and wins over a named set with the same identifier.
    if (set_id == group->second.default_set.identifier) {
      set = &group->second.default_set;
    } else if (auto named = group->second.named_sets.find(std::string(set_id)); named != group->second.named_sets.end()) {
      set = &named->second;
    }
    if (!set) return MakeError("unknown permission set `" + std::string(group_key) + ":" + std::string(set_id) + "`");

    for (const auto& member : set->members) {
      // "group:set" names a set of another group (group keys hold ":" themselves); bare ids a permission here.
      if (auto colon = member.rfind(':'); colon != std::string::npos) {
        // Splitting at the last colon turns "core:window:default" into group "core:window" and set
        // "default".
        if (auto r = ExpandSet(std::string_view(member).substr(0, colon), std::string_view(member).substr(colon + 1),
                               depth + 1);
            !r)
          return r;
        continue;
      }
      auto permission = group->second.permissions.find(member);
      if (permission == group->second.permissions.end())
        return MakeError("unknown permission `" + member + "` in group `" + group->first + "`");
      const Permission& p = permission->second;
      if (p.scope_allow || p.scope_deny)
        return MakeError("scoped permission `" + group->first + ":" + p.identifier + "` cannot be resolved here");
      for (const auto& c : p.allow_commands) AddGrant(out.allowed, CommandKey(group->first, c), grant);
      for (const auto& c : p.deny_commands) AddGrant(out.denied, CommandKey(group->first, c), grant);
    }
    return Ok();
  }
};

}  // namespace

// One bad text fails the whole list; an empty list leaves every page remote.
Result<LocalOrigins> MakeLocalOrigins(const std::vector<std::string>& served_origins) {
  LocalOrigins origins;
  for (const auto& text : served_origins) {
    auto url = ParseUrl(text);
    if (!url) return MakeError("invalid asset origin `" + text + "`: " + url.error().message);
    if (url->host.empty()) return MakeError("invalid asset origin `" + text + "`: it has no host");
    origins.served.push_back({url->scheme, url->host, url->port});
  }
  return origins;
}

PageClass ClassifyPage(const Url& page, const LocalOrigins& origins) {
  for (const auto& o : origins.served)
    if (page.scheme == o.scheme && page.host == o.host && page.port == o.port) return PageClass::local;
  return PageClass::remote;
}

bool IsAppCommand(std::string_view command) { return !command.starts_with(kPluginPrefix); }

// For example, "core:window" and "title" give "plugin:window|title".
std::string CommandKey(std::string_view group_key, std::string_view command) {
  std::string_view name = group_key;
  if (name.starts_with("core:")) name.remove_prefix(5);
  std::string key(kPluginPrefix);
  key.append(name).append("|").append(command);
  return key;
}

Decision Decide(const Policy& policy, const Request& request) {
  // Deny entries are matched like grants, so one for another window or page class does not refuse
  // this request.
  const bool refused = TableFits(policy.denied_commands, request);
  if (!refused && TableFits(policy.allowed_commands, request)) return Decision::allow_granted;
  // The exceptions hold whatever the tables say.
  if (request.command == kChannelFetchCommand) return Decision::allow_channel_fetch;
  if (IsAppCommand(request.command) && request.page == PageClass::local && !policy.app_command_policy)
    return Decision::allow_app_command;
  return Decision::deny;
}

Result<ResolvedTables> ResolveSet(const std::map<std::string, PermissionGroup>& catalog, std::string_view group,
                                  std::string_view set, const Grant& grant) {
  Expander expander{catalog, grant, {}};
  // On failure the partly filled tables are dropped with the expander.
  if (auto r = expander.ExpandSet(group, set, 0); !r) return r.error();
  return std::move(expander.out);
}

}  // namespace shell::acl
