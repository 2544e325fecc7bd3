// Small operating-system services the core needs; one definition per platform.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/engine_env.h"
#include "shell/core/lexical_path.h"
#include "shell/core/result.h"

namespace shell {

// Fills `out` with cryptographically secure random bytes; a failure is fatal.
void FillRandom(std::span<std::uint8_t> out);

// The folder holding the running executable, UTF-8; none when it cannot be determined.
std::optional<std::string> ResourceFolder();

// The bytes of the file at `path` (UTF-8). The error text is the system's reason, or says
// that the file holds more than `max_bytes`.
Result<std::vector<std::uint8_t>> ReadWholeFile(std::string_view path, std::size_t max_bytes);

// As ReadWholeFile, for a file the shell keeps itself: a link in its place is not followed and
// a pipe or device is not waited on; anything but a regular file is an error saying what it is.
Result<std::vector<std::uint8_t>> ReadOwnFile(std::string_view path, std::size_t max_bytes);

// Whether something (a file, a folder, ...) exists at `path` (UTF-8).
bool FileExists(std::string_view path);

// Replaces the file at `path` with `contents`: written to a new file beside it first, then
// renamed over it, so that a crash leaves the old file or the new one, never a mix.
Result<void> WriteFileAtomically(std::string_view path, std::string_view contents);

// How this system spells paths.
lexical_path::Style NativePathStyle();

// The process's current folder, UTF-8.
Result<std::string> CurrentFolder();

// The folder for temporary files, UTF-8; the system's fallback when nothing names one.
std::string TempFolder();

// The user's standard folders.
enum class KnownFolder {
  home, cache, config, data, local_data, runtime, audio, desktop, document, download, font, picture,
  public_share, template_, video,
};

// The folder `folder` of the current user, UTF-8; none when the system has none.
std::optional<std::string> KnownFolderPath(KnownFolder folder);

// Sets a variable of the process environment.
void SetEnvVar(std::string_view name, std::string_view value);

// Removes a variable from the process environment; nothing when it is not set.
void UnsetEnvVar(std::string_view name);

// The user's folders and interface languages, as inputs to the engine rules of engine_env.h.
UserEnvironment ReadUserEnvironment();

}  // namespace shell
