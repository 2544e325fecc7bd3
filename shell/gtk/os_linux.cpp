/*
 * Answers the core's questions to the operating system through POSIX calls and GLib: folders,
 * files, random bytes and the environment. What cannot be found comes back as an empty optional
 * and a failed file call as an error with the system's text, while a failing random source goes to
 * Fatal. The two file readers differ in how they open a path, then share one loop that takes over
 * the descriptor. ReadUserEnvironment reads the raw variables and passes them on to XdgFolder and
 * PosixUiLocales.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/core/fatal.h"
#include "shell/core/os.h"

#include <glib.h>

namespace shell {
namespace {

// Unset gives nullopt, but set and empty gives an empty view, so callers that need a value test
// for both. The view points into the process's environment: copy it before SetEnvVar or
// UnsetEnvVar touches the same name.
std::optional<std::string_view> Env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string_view(v);
}

// $HOME, or the password database's entry when it is unset.
std::optional<std::string> HomeFolder() {
  if (auto home = Env("HOME"); home && !home->empty()) return std::string(*home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives 0 with `found` null, hence both tests. pw_dir points into
  // `buffer`, so it is copied before the buffer goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return std::string(found->pw_dir);
  return std::nullopt;
}

}  // namespace

lexical_path::Style NativePathStyle() { return lexical_path::Style::posix; }

Result<std::string> CurrentFolder() {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    // ERANGE means the path did not fit. The buffer doubles from 4096 bytes, and a failure at 1
    // MiB, after eight doublings, is returned as the error.
    if (errno != ERANGE || buffer.size() >= (1u << 20)) return MakeError(std::strerror(errno));
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

std::string TempFolder() {
  // The first name with a non-empty value wins: TMPDIR empty and TMP set to /var/tmp gives
  // /var/tmp.
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"})
    if (auto v = Env(name); v && !v->empty()) return std::string(*v);
  return "/tmp";
}

bool FileExists(std::string_view path) {
  // lstat looks at a link itself, so a link whose target is gone still counts as existing. A path
  // that cannot be examined counts as missing.
  struct stat st{};
  return lstat(std::string(path).c_str(), &st) == 0;
}

Result<void> WriteFileAtomically(std::string_view path, std::string_view contents) {
  // GLib writes a temporary file beside the target, syncs it and renames it over the target.
  GError* error = nullptr;
  // The length is passed, so `contents` may hold zero bytes. A file created here can be read and
  // written by its owner alone.
  if (g_file_set_contents_full(std::string(path).c_str(), contents.data(), static_cast<gssize>(contents.size()),
                               G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error))
    return Ok();
  std::string message = error->message;
  g_error_free(error);
  return MakeError(std::move(message));
}

namespace {

std::string_view FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// Owns `fd` from here on: each way out closes it. Folders are refused for both readers, pipes,
// sockets and devices only with `regular_only`.
Result<std::vector<std::uint8_t>> ReadOpenFile(int fd, std::size_t max_bytes, bool regular_only) {
  std::vector<std::uint8_t> bytes;
  struct stat st{};
  if (fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) || (regular_only && !S_ISREG(st.st_mode)))) {
    close(fd);
    return MakeError(S_ISDIR(st.st_mode) ? std::string(std::strerror(EISDIR)) : "it is " + std::string(FileKind(st.st_mode)));
  }
  // The size is a hint only: the file may grow or shrink while it is read.
  if (st.st_size > 0) bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size), max_bytes));
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so it is saved first.
      const int err = errno;
      close(fd);
      return MakeError(std::strerror(err));
    }
    if (n == 0) break;
    // Tested before the bytes are added, so the limit itself is allowed: with 100000, chunks of
    // 65536 and 34464 pass, and one byte more is an error, not a shortened result.
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
      close(fd);
      return MakeError("the file is larger than " + std::to_string(max_bytes) + " bytes");
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  close(fd);
  return bytes;
}

}  // namespace

Result<std::vector<std::uint8_t>> ReadWholeFile(std::string_view path, std::size_t max_bytes) {
  // Follows links and accepts pipes and devices, unlike ReadOwnFile, so opening a pipe can wait
  // for its writer.
  const int fd = open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return MakeError(std::strerror(errno));
  return ReadOpenFile(fd, max_bytes, false);
}

Result<std::vector<std::uint8_t>> ReadOwnFile(std::string_view path, std::size_t max_bytes) {
  // Opening a pipe for reading would wait for a writer, on the UI thread, for ever.
  const int fd = open(std::string(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // O_NOFOLLOW concerns the last part of the path only; links among its parent folders are
  // followed.
  if (fd < 0) return MakeError(errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno));
  return ReadOpenFile(fd, max_bytes, true);
}

void FillRandom(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // getrandom may give fewer bytes than asked for, so each turn continues at `done`. An empty
    // span makes no call.
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fatal(std::string("the system's random source failed: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> ResourceFolder() {
  std::error_code ec;
  // The link names the running executable, whatever the current folder: /opt/app/bin/shell gives
  // /opt/app/bin.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.parent_path().string();
}

namespace {

std::optional<std::string> Special(GUserDirectory dir) {
  // GLib owns this string and returns null for a folder that is not configured.
  const char* path = g_get_user_special_dir(dir);
  if (!path || !*path) return std::nullopt;
  return std::string(path);
}

std::optional<std::string> PathText(const char* path) {
  if (!path || !*path) return std::nullopt;
  return std::string(path);
}

}  // namespace

// GLib works out its base folders once and keeps them, so setting XDG_DATA_HOME after the first
// call does not change the answer here, while ReadUserEnvironment reads it afresh.
std::optional<std::string> KnownFolderPath(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::home: return PathText(g_get_home_dir());
    case KnownFolder::cache: return PathText(g_get_user_cache_dir());
    case KnownFolder::config: return PathText(g_get_user_config_dir());
    case KnownFolder::data:
    case KnownFolder::local_data: return PathText(g_get_user_data_dir());
    case KnownFolder::runtime: {
      // GLib falls back to the cache folder; only a real XDG_RUNTIME_DIR counts.
      const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      return PathText(runtime);
    }
    case KnownFolder::font: {
      auto data = PathText(g_get_user_data_dir());
      if (!data) return std::nullopt;
      return *data + "/fonts";
    }
    case KnownFolder::audio: return Special(G_USER_DIRECTORY_MUSIC);
    case KnownFolder::desktop: return Special(G_USER_DIRECTORY_DESKTOP);
    case KnownFolder::document: return Special(G_USER_DIRECTORY_DOCUMENTS);
    case KnownFolder::download: return Special(G_USER_DIRECTORY_DOWNLOAD);
    case KnownFolder::picture: return Special(G_USER_DIRECTORY_PICTURES);
    case KnownFolder::public_share: return Special(G_USER_DIRECTORY_PUBLIC_SHARE);
    case KnownFolder::template_: return Special(G_USER_DIRECTORY_TEMPLATES);
    case KnownFolder::video: return Special(G_USER_DIRECTORY_VIDEOS);
    default: return std::nullopt;
  }
}

void SetEnvVar(std::string_view name, std::string_view value) {
  setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void UnsetEnvVar(std::string_view name) { unsetenv(std::string(name).c_str()); }

UserEnvironment ReadUserEnvironment() {
  UserEnvironment env;
  const auto home = HomeFolder();
  // `home_view` points into `home`, which must stay alive until both folders are worked out.
  const std::optional<std::string_view> home_view = home ? std::optional<std::string_view>(*home) : std::nullopt;
  env.app_data_folder = XdgFolder(Env("XDG_DATA_HOME"), home_view, ".local/share");
  env.cache_folder = XdgFolder(Env("XDG_CACHE_HOME"), home_view, ".cache");
  env.ui_locales = PosixUiLocales(Env("LANGUAGE"), Env("LC_ALL"), Env("LC_MESSAGES"), Env("LANG"));
  env.path_style = NativePathStyle();
  return env;
}

}  // namespace shell
