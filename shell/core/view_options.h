// Composes the environment of a view from its window record and the application identity.
#pragma once

#include "shell/core/backend.h"
#include "shell/core/config.h"
#include "shell/core/engine_env.h"

namespace shell {

// Protocol name of the local asset origin.
inline constexpr std::string_view kAssetProtocol = "veltarin";

// The first page of `record` as the view must load it.
std::string StartUrl(const WindowConfig& record, const Backend& backend);

// The view's environment from the record, the identity and what the OS says about the user (`env`).
// Fails for a relative data directory that cannot be resolved and for an unusable proxy.
Result<ViewOptions> ComposeViewOptions(const AppConfig& config, const WindowConfig& record, const Backend& backend,
                                       const UserEnvironment& env);

// The profile a run of the application claims: the first window record's, resolved as its view's is.
struct ProfileClaim {
  std::optional<std::string> folder;  // none: the engine's default
};
// None when there is nothing to claim: no record, an incognito one, or a folder that does not
// resolve (creating the window reports that).
std::optional<ProfileClaim> ProfileToClaim(const AppConfig& config, const UserEnvironment& env);

}  // namespace shell
