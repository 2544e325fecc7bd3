// The command access decision: page classes, grant matching and the two exceptions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/acl_types.h"
#include "shell/core/result.h"
#include "shell/core/url.h"

namespace shell::acl {

// Fixed key of the bridge's internal channel-fetch command; no permission group is named "__channel".
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel|fetch";
inline constexpr std::string_view kPluginPrefix = "plugin:";

enum class PageClass { local, remote };

// What makes a page local: being on an origin the shell itself answers. Only those count:
// another origin with the same name (a port of its own, the other of http and https, a
// ".localhost" host the shell does not serve) may be any local process.
struct LocalOrigins {
  struct Origin {
    std::string scheme;                // e.g. "veltarin" (Linux) or "http" (Windows)
    std::string host;                  // e.g. "localhost" or "veltarin.localhost"
    std::optional<std::uint16_t> port; // absent: the scheme's default
  };
  std::vector<Origin> served;
};

// Builds LocalOrigins from the texts ("scheme://host[:port]") of the origins the shell serves.
Result<LocalOrigins> MakeLocalOrigins(const std::vector<std::string>& served_origins);

// Local: a page on one of the served origins, exactly. Everything else is remote.
PageClass ClassifyPage(const Url& page, const LocalOrigins& origins);

// One request as the decision sees it.
struct Request {
  std::string_view command;  // the command key exactly as sent
  PageClass page = PageClass::remote;
  const Url* page_url = nullptr;  // for remote grants' URL patterns
  std::string_view window;        // label of the sending window
  std::string_view webview;       // label of the sending view
};

enum class Decision {
  deny,               // "Command <key> not allowed by ACL"
  allow_granted,      // a grant of the resolved table fits
  allow_channel_fetch,
  allow_app_command,  // local page, application command policy off
};

// The decision for one request, in the order: deny table, resolved table, the two exceptions.
Decision Decide(const Policy& policy, const Request& request);

// Whether `command` is an application command (no "plugin:" prefix).
bool IsAppCommand(std::string_view command);

// "plugin:" + group key without "core:" + "|" + command name.
std::string CommandKey(std::string_view group_key, std::string_view command);

struct ResolvedTables {
  std::map<std::string, std::vector<Grant>> allowed;
  std::map<std::string, std::vector<Grant>> denied;
};

// Expands permission set `set` of group `group` through the catalog and gives every command its
// permissions allow (or deny) the one grant `grant`. Unknown groups, sets or permissions are errors.
Result<ResolvedTables> ResolveSet(const std::map<std::string, PermissionGroup>& catalog, std::string_view group,
                                  std::string_view set, const Grant& grant);

}  // namespace shell::acl
