// Small operating-system services the core needs; one definition per platform.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/core/engine_env.h"

namespace shell {

// Fills `out` with cryptographically secure random bytes; a failure is fatal.
void FillRandom(std::span<std::uint8_t> out);

// The folder holding the running executable, UTF-8; none when it cannot be determined.
std::optional<std::string> ResourceFolder();

// The user's standard folders.
enum class KnownFolder {
  home, cache, config, data, local_data, runtime, audio, desktop, document, download, font, picture,
  public_share, template_, video,
};

// The folder `folder` of the current user, UTF-8; none when the system has none.
std::optional<std::string> KnownFolderPath(KnownFolder folder);

// Sets a variable of the process environment.
void SetEnvironmentVariable(std::string_view name, std::string_view value);

// The user's folders and interface languages, as inputs to the engine rules of engine_env.h.
UserEnvironment ReadUserEnvironment();

}  // namespace shell
