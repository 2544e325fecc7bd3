// Where a download goes and under which name: the rules, without the file system. The
// backend hands in what it reads from the system and claims names through a callback.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace shell {

// The longest clean name in bytes. File systems allow 255; the rest is room for a " (999)"
// number and the suffixes of the partial file and of the engine's own temporary file.
inline constexpr std::size_t kMaxFileNameBytes = 200;

// The highest number ChooseFreeName tries before it gives up.
inline constexpr int kMaxNameNumber = 999;

// A plain file name made of one a server or a page suggested: the last path element only, no
// control or direction-changing characters, valid UTF-8, no leading dots or spaces, at most
// kMaxFileNameBytes bytes with the extension kept and no character cut; "download" when
// nothing is left.
std::string CleanFileName(std::string_view suggested);

// The extension that stays at the end when a name is numbered or cut, with its dot: ".pdf",
// ".tar.gz"; empty when the name has none.
std::string_view NameExtension(std::string_view name);

// `name` with " (n)" before its extension; `name` itself for 0.
std::string NumberedName(std::string_view name, int n);

// Takes a name for a file of the folder: `claim` tries `name`, then "name (1)" … up to
// kMaxNameNumber, and answers true when it took the name (atomically, e.g. by creating the
// file exclusively), false when the name is in use, or an error that stops the search.
// Returns the name taken; fails when every number is in use.
Result<std::string> ChooseFreeName(std::string_view name,
                                   const std::function<Result<bool>(const std::string&)>& claim);

// The folder downloads go to: the user's configured download folder, or "Downloads" in the
// home folder when none is configured. A configured folder that is the home folder itself
// counts as none: it is what the system reports when the user has set nothing, and what the
// user's folder settings write to switch the folder off. None without either.
std::optional<std::string> DownloadFolder(std::optional<std::string_view> configured,
                                          std::optional<std::string_view> home);

}  // namespace shell
