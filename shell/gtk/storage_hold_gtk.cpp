#include "shell/gtk/storage_hold_gtk.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "shell/core/fatal.h"
#include "shell/core/storage_hold.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {
namespace {

// The engine's folder of per-origin storage databases in a profile, and where the shell holds it.
constexpr char kStorage[] = "/localstorage";
constexpr char kHeld[] = "/localstorage.held";
// A database's companions; a log left beside another database of the same name would be replayed into it.
constexpr const char* kParts[] = {"", "-wal", "-shm", "-journal"};

std::optional<std::uint64_t> FreeBytes(const std::string& folder) {
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

bool Exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

void Report(const std::string& what, const std::string& path) {
  WriteStderrLine(what + " `" + path + "`: " + std::strerror(errno));
}

// Moves each database held, with its companions, over the one the engine made since; the rest of
// what the engine made stays.
void Restore(const std::string& held, const std::string& storage) {
  if (!Exists(storage)) {
    if (std::rename(held.c_str(), storage.c_str()) != 0) Report("could not put back the held web storage", held);
    return;
  }
  GDir* dir = g_dir_open(held.c_str(), 0, nullptr);
  if (!dir) return;
  bool all_moved = true;
  while (const char* name = g_dir_read_name(dir)) {
    if (!g_str_has_suffix(name, ".localstorage")) continue;
    for (const char* part : kParts) std::remove((storage + "/" + name + part).c_str());
    for (const char* part : kParts) {
      const std::string from = held + "/" + name + part;
      if (Exists(from) && std::rename(from.c_str(), (storage + "/" + name + part).c_str()) != 0) {
        Report("could not put back the held web storage", from);
        all_moved = false;
      }
    }
  }
  g_dir_close(dir);
  if (!all_moved) return;
  // Only what the engine never reads is left.
  dir = g_dir_open(held.c_str(), 0, nullptr);
  while (const char* name = dir ? g_dir_read_name(dir) : nullptr) std::remove((held + "/" + name).c_str());
  if (dir) g_dir_close(dir);
  rmdir(held.c_str());
}

}  // namespace

void HoldOrRestoreWebStorage(const std::string& profile_dir) {
  const std::string storage = profile_dir + kStorage, held = profile_dir + kHeld;
  switch (DecideStorageStep(FreeBytes(profile_dir), Exists(held))) {
    case StorageStep::leave: return;
    case StorageStep::hold:
      if (!Exists(storage)) return;
      // A rename takes no room, and the engine finds no storage to fail on.
      if (std::rename(storage.c_str(), held.c_str()) != 0) return Report("could not hold the web storage", storage);
      WriteStderrLine("the disk of the browser profile folder `" + profile_dir +
                      "` is full: its web storage is held aside until there is room");
      return;
    case StorageStep::restore:
      Restore(held, storage);
      return;
  }
}

}  // namespace shell::gtk
