// plugin:path — path operations on the user's real paths, and the standard directories.
#include "shell/core/app.h"
#include "shell/core/commands/groups.h"
#include "shell/core/lexical_path.h"
#include "shell/core/os.h"

namespace shell::commands {
namespace {

namespace lp = lexical_path;

// Numbers the page uses for the standard directories.
enum class BaseDirectory {
  // The values run on without gaps from audio = 1, so resource is 11, temp 12, app_log 17 and
  // template_ 23. An entry added in the middle would shift the number of each one after it, and
  // the upper bound checked in `resolve_directory` has to follow the last entry.
  audio = 1, cache, config, data, local_data, document, download, picture, public_share, video, resource, temp,
  app_config, app_data, app_local_data, app_cache, app_log, desktop, executable, font, home, runtime, template_,
};

// Paths follow the running system's spelling, whatever the page assumes.
lp::Style Style() { return NativePathStyle(); }

std::string Join(std::string_view base, std::string_view part) { return lp::Join(base, part, Style()); }
std::string Normal(std::string_view path) { return lp::Normalize(path, Style()); }

// All or nothing: one element that isn't a string fails the whole call, so callers never work on a
// partial list. An empty array is accepted and gives an empty vector.
Result<std::vector<std::string>> Paths(const nlohmann::json& args) {
  auto it = args.find("paths");
  if (it == args.end() || !it->is_array()) return MakeError("argument `paths` must be an array of strings");
  std::vector<std::string> out;
  for (const auto& p : *it) {
    if (!p.is_string()) return MakeError("argument `paths` must be an array of strings");
    out.push_back(p.get<std::string>());
  }
  return out;
}

std::optional<std::string> Known(KnownFolder folder) { return KnownFolderPath(folder); }

// Appends the configured identifier to the base folder, then `sub` when one is given: base `/b`,
// identifier `com.x` and sub `logs` give `/b/com.x/logs` in POSIX spelling. A base the system
// doesn't provide makes the result empty too, rather than a path starting at the identifier.
std::optional<std::string> AppFolder(const Invocation& in, KnownFolder base, std::string_view sub = {}) {
  auto root = Known(base);
  if (!root) return std::nullopt;
  std::string p = Join(*root, in.app.config().identifier);
  if (!sub.empty()) p = Join(p, sub);
  return p;
}

// Turns a checked number into a folder. An empty result becomes the "unknown path" error in
// `resolve_directory`.
std::optional<std::string> Directory(const Invocation& in, BaseDirectory d) {
  switch (d) {
    case BaseDirectory::audio: return Known(KnownFolder::audio);
    case BaseDirectory::cache: return Known(KnownFolder::cache);
    case BaseDirectory::config: return Known(KnownFolder::config);
    case BaseDirectory::data: return Known(KnownFolder::data);
    case BaseDirectory::local_data: return Known(KnownFolder::local_data);
    case BaseDirectory::document: return Known(KnownFolder::document);
    case BaseDirectory::download: return Known(KnownFolder::download);
    case BaseDirectory::picture: return Known(KnownFolder::picture);
    case BaseDirectory::public_share: return Known(KnownFolder::public_share);
    case BaseDirectory::video: return Known(KnownFolder::video);
    case BaseDirectory::resource: return ResourceFolder();
    case BaseDirectory::temp: return TempFolder();
    case BaseDirectory::app_config: return AppFolder(in, KnownFolder::config);
    case BaseDirectory::app_data: return AppFolder(in, KnownFolder::data);
    case BaseDirectory::app_local_data: return AppFolder(in, KnownFolder::local_data);
    case BaseDirectory::app_cache: return AppFolder(in, KnownFolder::cache);
    // Logs sit in a subfolder of what app_local_data returns, not beside it.
    case BaseDirectory::app_log: return AppFolder(in, KnownFolder::local_data, "logs");
    case BaseDirectory::desktop: return Known(KnownFolder::desktop);
    // Answers with the same folder as `resource`.
    case BaseDirectory::executable: return ResourceFolder();
    case BaseDirectory::font: return Known(KnownFolder::font);
    case BaseDirectory::home: return Known(KnownFolder::home);
    case BaseDirectory::runtime: return Known(KnownFolder::runtime);
    case BaseDirectory::template_: return Known(KnownFolder::template_);
    // Each number from 1 to 23 has its own case, so this is reached only by a value cast without
    // the range check.
    default: return std::nullopt;
  }
}

}  // namespace

// The handlers capture nothing: what they need arrives in the Invocation, and a bad argument comes
// back as an error result.
CommandTable PathGroup() {
  CommandTable t;
  t["resolve_directory"] = [](const Invocation& in) -> CommandResult {
    auto d = in.args.find("directory");
    // The order of the tests matters: the iterator is compared with end() before it is read, and
    // AsUnsigned must have given a value before that value is compared. Past this check the cast
    // below always yields a named enumerator.
    if (d == in.args.end() || !AsUnsigned(*d) || *AsUnsigned(*d) < 1 || *AsUnsigned(*d) > 23)
      return MakeError("argument `directory` must be a base directory number from 1 to 23");
    auto base = Directory(in, static_cast<BaseDirectory>(*AsUnsigned(*d)));
    if (!base) return MakeError("unknown path: this directory does not exist on this system");
    std::string p = *base;
    // A missing, null or empty `path` means the directory itself; another type is an error.
    if (auto sub = in.args.find("path"); sub != in.args.end() && !sub->is_null()) {
      if (!sub->is_string()) return MakeError("argument `path` must be a string");
      if (!sub->get_ref<const std::string&>().empty()) p = Join(p, sub->get_ref<const std::string&>());
    }
    return nlohmann::json(Normal(p));
  };
  // Begins at the current folder and joins the parts from left to right, so an empty array answers
  // with the current folder. Normalizing waits until the parts are joined, so it sees the whole
  // path at once.
  t["resolve"] = [](const Invocation& in) -> CommandResult {
    auto paths = Paths(in.args);
    if (!paths) return paths.error();
    auto current = CurrentFolder();
    if (!current) return MakeError("failed to read the current directory: " + current.error().message);
    std::string p = *current;
    for (const auto& part : *paths) p = Join(p, part);  // an absolute part starts over
    return nlohmann::json(Normal(p));
  };
  t["normalize"] = [](const Invocation& in) -> CommandResult {
    auto path = StringArg(in.args, "path");
    if (!path) return path.error();
    return nlohmann::json(Normal(*path));
  };
  // Unlike `resolve`, this begins with an empty string and never asks for the current folder.
  t["join"] = [](const Invocation& in) -> CommandResult {
    auto paths = Paths(in.args);
    if (!paths) return paths.error();
    std::string p;
    for (const auto& part : *paths) p = Join(p, part);
    return nlohmann::json(Normal(p));
  };
  t["dirname"] = [](const Invocation& in) -> CommandResult {
    auto path = StringArg(in.args, "path");
    if (!path) return path.error();
    // A root is refused here, before Parent is asked for something that doesn't exist.
    if (lp::IsRoot(*path, Style())) return MakeError("Path doesn't have a parent");
    return nlohmann::json(lp::Parent(*path, Style()));
  };
  t["extname"] = [](const Invocation& in) -> CommandResult {
    auto path = StringArg(in.args, "path");
    if (!path) return path.error();
    const std::string ext = lp::Extension(*path, Style());
    // The extension is handled with its dot in front: `.txt` is answered as `txt`. Fewer than two
    // characters means there is no extension or nothing after the dot, and both are errors.
    if (ext.size() < 2) return MakeError("Path does not have an extension");
    return nlohmann::json(ext.substr(1));
  };
  t["basename"] = [](const Invocation& in) -> CommandResult {
    auto path = StringArg(in.args, "path");
    if (!path) return path.error();
    std::string name = lp::FileName(*path, Style());
    // `.` and `..` stand for folders rather than name one, so they are refused like an empty name.
    if (name.empty() || name == "." || name == "..") return MakeError("Path does not have a basename");
    if (auto ext = in.args.find("ext"); ext != in.args.end() && !ext->is_null()) {
      if (!ext->is_string()) return MakeError("argument `ext` must be a string");
      const std::string& suffix = ext->get_ref<const std::string&>();
      // The name must be longer than the suffix, so the answer is never empty: `a.txt` without
      // `.txt` is `a`, but `.txt` stays `.txt`. The match is exact in case, and the suffix needs
      // no dot: `report` without `ort` is `rep`.
      if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix))
        name.resize(name.size() - suffix.size());
    }
    return nlohmann::json(name);
  };
  t["is_absolute"] = [](const Invocation& in) -> CommandResult {
    auto path = StringArg(in.args, "path");
    if (!path) return path.error();
    return nlohmann::json(lp::IsAbsolute(*path, Style()));
  };
  return t;
}

}  // namespace shell::commands
