// plugin:path — path operations on the user's real paths, and the standard directories.
#include <filesystem>

#include "shell/core/app.h"
#include "shell/core/commands/groups.h"
#include "shell/core/os.h"

namespace shell::commands {
namespace {

namespace fs = std::filesystem;

// Numbers the page uses for the standard directories.
enum class BaseDirectory {
  // The page sends these as plain numbers, so the order is part of its interface: counting on from
  // audio = 1 makes temp 12, app_config 13 and template_ 23. Inserting a name in the middle would
  // shift every later one; a new one belongs at the end, together with the upper bound in
  // resolve_directory.
  audio = 1, cache, config, data, local_data, document, download, picture, public_share, video, resource, temp,
  app_config, app_data, app_local_data, app_cache, app_log, desktop, executable, font, home, runtime, template_,
};

// A path text as the system spells it (UTF-8 on every platform).
std::string Text(const fs::path& p) {
  const auto u8 = p.u8string();
  // The path library returns UTF-8 in its own character type, so the bytes are copied one by one
  // into an ordinary string.
  return std::string(u8.begin(), u8.end());
}
// Going through a UTF-8 string makes the path library read the text as UTF-8; from an ordinary
// string, Windows would use its own code page instead.
fs::path Path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// Lexically normal, without a trailing separator (a root keeps its own).
fs::path Normal(const fs::path& p) {
  // This works on the text alone: the disk is not read and links are not followed. "a/b/../c"
  // becomes "a/c" even where b is a link to somewhere else.
  fs::path n = p.lexically_normal();
  // An empty path stays empty when normalized, so it is turned into the current directory's name.
  if (n.empty()) return ".";
  // A path that ends in a separator has no file name: "/a/b/" is cut to "/a/b", while "/" equals
  // its root and stays as it is.
  if (!n.has_filename() && n != n.root_path()) n = n.parent_path();
  return n;
}

// The argument must be present, but an empty array passes and yields an empty list.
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

// Joins the system folder, the application's identifier and, where given, a subfolder, so app_log
// ends in "<identifier>/logs". It gives nothing when the system has no such base folder, and it
// only builds the text: no folder is created.
std::optional<std::string> AppFolder(const Invocation& in, KnownFolder base, std::string_view sub = {}) {
  auto root = Known(base);
  if (!root) return std::nullopt;
  fs::path p = Path(*root) / Path(in.app.config().identifier);
  if (!sub.empty()) p /= Path(std::string(sub));
  return Text(p);
}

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
    case BaseDirectory::temp: return Text(fs::temp_directory_path());
    case BaseDirectory::app_config: return AppFolder(in, KnownFolder::config);
    case BaseDirectory::app_data: return AppFolder(in, KnownFolder::data);
    case BaseDirectory::app_local_data: return AppFolder(in, KnownFolder::local_data);
    case BaseDirectory::app_cache: return AppFolder(in, KnownFolder::cache);
    case BaseDirectory::app_log: return AppFolder(in, KnownFolder::local_data, "logs");
    case BaseDirectory::desktop: return Known(KnownFolder::desktop);
    // Gives the same folder as `resource`.
    case BaseDirectory::executable: return ResourceFolder();
    case BaseDirectory::font: return Known(KnownFolder::font);
    case BaseDirectory::home: return Known(KnownFolder::home);
    case BaseDirectory::runtime: return Known(KnownFolder::runtime);
    case BaseDirectory::template_: return Known(KnownFolder::template_);
    default: return std::nullopt;
  }
}

}  // namespace

CommandTable PathGroup() {
  CommandTable t;
  t["resolve_directory"] = [](const Invocation& in) -> CommandResult {
    auto d = in.args.find("directory");
    // The range is checked before the cast, since a cast to the enumeration checks nothing. 1 and
    // 23 are its first and last values and must change with it.
    if (d == in.args.end() || !AsUnsigned(*d) || *AsUnsigned(*d) < 1 || *AsUnsigned(*d) > 23)
      return MakeError("argument `directory` must be a base directory number from 1 to 23");
    auto base = Directory(in, static_cast<BaseDirectory>(*AsUnsigned(*d)));
    if (!base) return MakeError("unknown path: this directory does not exist on this system");
    fs::path p = Path(*base);
    // An absent or null `path` leaves the directory itself as the answer.
    if (auto sub = in.args.find("path"); sub != in.args.end() && !sub->is_null()) {
      if (!sub->is_string()) return MakeError("argument `path` must be a string");
      if (!sub->get_ref<const std::string&>().empty()) p /= Path(sub->get<std::string>());
    }
    return nlohmann::json(Text(Normal(p)));
  };
  t["resolve"] = [](const Invocation& in) -> CommandResult {
    auto paths = Paths(in.args);
    if (!paths) return paths.error();
    std::error_code ec;
    // This form reports failure through `ec` instead of throwing, for instance when the working
    // directory has been deleted.
    fs::path p = fs::current_path(ec);
    if (ec) return MakeError("failed to read the current directory: " + ec.message());
    for (const auto& part : *paths) p /= Path(part);  // an absolute part starts over
    // With the current directory "/work", the parts "a" and "../b" give "/work/b"; an empty list
    // gives "/work".
    return nlohmann::json(Text(Normal(p)));
  };
  t["normalize"] = [](const Invocation& in) -> CommandResult {
    auto path = StringArg(in.args, "path");
    if (!path) return path.error();
    return nlohmann::json(Text(Normal(Path(*path))));
  };
  t["join"] = [](const Invocation& in) -> CommandResult {
    auto paths = Paths(in.args);
    if (!paths) return paths.error();
    // Starting from an empty path keeps relative parts relative, unlike resolve: "a" and "../b"
    // give "b", and an empty list gives ".".
    fs::path p;
    for (const auto& part : *paths) p /= Path(part);
    return nlohmann::json(Text(Normal(p)));
  };
  t["dirname"] = [](const Invocation& in) -> CommandResult {
    auto path = StringArg(in.args, "path");
    if (!path) return path.error();
    // Normalizing first drops a trailing separator, so "/a/b/" gives "/a" and not "/a/b".
    const fs::path p = Normal(Path(*path));
    if (p == p.root_path()) return MakeError("Path doesn't have a parent");
    const fs::path parent = p.parent_path();
    // A single name such as "a" has an empty parent, which is answered as ".".
    return nlohmann::json(parent.empty() ? "." : Text(parent));
  };
  t["extname"] = [](const Invocation& in) -> CommandResult {
    auto path = StringArg(in.args, "path");
    if (!path) return path.error();
    const std::string ext = Text(Normal(Path(*path)).extension());
    // The library's extension includes its dot, so a lone "." from "a." counts as none. "a.tar.gz"
    // gives "gz", and ".profile" has no extension because its only dot comes first.
    if (ext.size() < 2) return MakeError("Path does not have an extension");
    return nlohmann::json(ext.substr(1));
  };
  t["basename"] = [](const Invocation& in) -> CommandResult {
    auto path = StringArg(in.args, "path");
    if (!path) return path.error();
    std::string name = Text(Normal(Path(*path)).filename());
    // A root has an empty file name, and an empty input has become "." by now; neither names
    // anything.
    if (name.empty() || name == "." || name == "..") return MakeError("Path does not have a basename");
    if (auto ext = in.args.find("ext"); ext != in.args.end() && !ext->is_null()) {
      if (!ext->is_string()) return MakeError("argument `ext` must be a string");
      const std::string& suffix = ext->get_ref<const std::string&>();
      // The suffix is compared exactly as given, dot included: "a.txt" without ".txt" is "a", but
      // without "txt" it is "a.". The name must be longer than the suffix, so a file called ".txt"
      // keeps its name instead of becoming empty.
      if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix))
        name.resize(name.size() - suffix.size());
    }
    return nlohmann::json(name);
  };
  t["is_absolute"] = [](const Invocation& in) -> CommandResult {
    auto path = StringArg(in.args, "path");
    if (!path) return path.error();
    // The path is tested as sent, by the rules of the running system: "/a" is absolute on Linux
    // but not on Windows, where a drive or share must come first.
    return nlohmann::json(Path(*path).is_absolute());
  };
  return t;
}

}  // namespace shell::commands
