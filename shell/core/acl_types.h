// Data of the command access policy as the context hands it to the platform.
// The decision itself lives in acl.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/glob.h"

namespace shell::acl {

struct ExecutionContext {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  std::optional<GlobPattern> remote_url;  // only for remote grants
};

struct Grant {
  std::optional<std::uint64_t> scope_id;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  ExecutionContext context;
};

struct Permission {
  std::string identifier;
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;  // bare permission ids or "group:set"
};

struct PermissionGroup {
  PermissionSet default_set;
  std::map<std::string, Permission> permissions;     // by identifier, byte order
  std::map<std::string, PermissionSet> named_sets;   // empty here
};

struct ScopeEntry {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct Policy {
  std::map<std::string, PermissionGroup> catalog;                 // group key -> group
  std::map<std::string, std::vector<Grant>> allowed_commands;    // command key -> grants
  std::map<std::string, std::vector<Grant>> denied_commands;     // consulted first
  std::map<std::uint64_t, ScopeEntry> command_scopes;
  ScopeEntry global_scope;
  bool app_command_policy = false;  // false: local pages may call application commands
};

}  // namespace shell::acl
