// Path texts (UTF-8) taken apart and put together without touching the file system.
//
// Ours rather than std::filesystem: on Windows that drags the whole iostream and locale
// machinery of the C++ runtime into the executable (several hundred KiB) only to convert
// between UTF-8 and UTF-16, and its paths cannot be tested for the other system's style.
#pragma once

#include <string>
#include <string_view>

namespace shell::lexical_path {

// The separators and roots a system uses. posix: "/" only. windows: "\" preferred, "/"
// accepted, roots "C:", "C:\", "\\server\share\" and "\".
enum class Style { posix, windows };

// True when `path` names the same place from every current folder (Windows: a drive or
// server together with a root folder).
bool IsAbsolute(std::string_view path, Style style);
bool IsAbsolute(std::wstring_view path, Style style);

// True when `path` has neither a drive or server nor a root folder, so that joined to a folder
// it names a place inside it (Windows "C:a" and "\a" are neither absolute nor relative).
bool IsRelative(std::string_view path, Style style);

// `base` followed by `part`, separators in the style's preferred spelling and never doubled;
// a `part` with its own root replaces what it must, as the system would resolve it
// ("/a" + "/b" is "/b"; Windows "C:\a" + "\b" is "C:\b"). The wide form is for UTF-16 paths.
std::string Join(std::string_view base, std::string_view part, Style style);
std::wstring Join(std::wstring_view base, std::wstring_view part, Style style);

// "." and ".." resolved, repeated and trailing separators dropped (a root keeps its own),
// separators in the style's preferred spelling; "." for an empty result.
std::string Normalize(std::string_view path, Style style);

// True when the normalised `path` is a root alone ("/", "C:\", "C:").
bool IsRoot(std::string_view path, Style style);

// The normalised path without its last element; "." when nothing is left. For a root
// alone, the root itself.
std::string Parent(std::string_view path, Style style);

// The last element of the normalised path; empty for a root alone.
std::string FileName(std::string_view path, Style style);

// The extension of FileName with its dot ("gz" of "b.tar.gz" is ".gz"); empty when there
// is none, also for names that only start with a dot.
std::string Extension(std::string_view path, Style style);

}  // namespace shell::lexical_path
