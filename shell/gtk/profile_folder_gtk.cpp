#include "shell/gtk/profile_folder_gtk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "shell/core/fatal.h"
#include "shell/core/profile_access.h"
#include "shell/gtk/gtk_compat.h"

namespace shell::gtk {
namespace {

std::string Octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

// Where the link `link` leads in the end, through links to links, as far as something exists.
std::string FinalTarget(std::string link) {
  for (int hop = 0; hop < 40; ++hop) {  // the kernel's own limit on links in a row
    gchar* target = g_file_read_link(link.c_str(), nullptr);
    if (!target) break;
    std::string next = target;
    g_free(target);
    if (!g_path_is_absolute(next.c_str())) {
      gchar* dir = g_path_get_dirname(link.c_str());
      gchar* joined = g_build_filename(dir, next.c_str(), nullptr);
      next = joined;
      g_free(joined);
      g_free(dir);
    }
    struct stat st {};
    if (lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return next;
    link = std::move(next);
  }
  return link;
}

// What a person can do something about, by the system's error.
Fault FaultOf(int error) {
  switch (error) {
    case EROFS: return Fault::profile_read_only;
    case EACCES:
    case EPERM: return Fault::profile_no_access;
    case ENOSPC:
    case EDQUOT: return Fault::disk_full;
    case ENOTDIR: return Fault::profile_not_a_folder;
    default: return Fault::unknown;
  }
}

// A fault on the way to `path` that the system's own error would misname: a link to nowhere
// ("No such file or directory" or "Not a directory" from mkdir) or a file where a folder belongs.
// Parts that do not exist yet are not a fault: they are made.
std::optional<Error> FaultOnTheWay(const std::string& path, const char* short_name) {
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    struct stat st {};
    if (lstat(part.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode) && stat(part.c_str(), &st) != 0) {
      if (errno != ENOENT) return std::nullopt;
      return MakeError(std::string("the ") + short_name + "'s link points to a missing place: " + FinalTarget(part),
                       Fault::profile_link_broken);
    }
    if (!S_ISDIR(st.st_mode)) return MakeError("not a folder: " + part, Fault::profile_not_a_folder);
    if (end == std::string::npos) return std::nullopt;
  }
}

}  // namespace

Result<void> PrepareFolder(const std::string& path, const char* what, const char* short_name) {
  auto fail = [&](int error) {
    return MakeError(std::string("cannot use the ") + what + " `" + path + "`: " + std::strerror(error), FaultOf(error));
  };
  if (auto fault = FaultOnTheWay(path, short_name)) return *fault;
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return fail(errno);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return fail(errno);
  if (!S_ISDIR(st.st_mode)) return MakeError("not a folder: " + path, Fault::profile_not_a_folder);

  // The links followed: the folder itself is what is checked and changed.
  char* real = realpath(path.c_str(), nullptr);
  const std::string folder = real ? real : path;
  std::free(real);
  switch (DecideFolderAccess(st.st_uid, st.st_mode, geteuid())) {
    case FolderAccess::refuse:
      return MakeError(std::string("the ") + what + " `" + folder + "` belongs to another user (uid " +
                       std::to_string(st.st_uid) + "); it is left as it is",
                       Fault::profile_of_another_user);
    case FolderAccess::make_private:
      // The cookie store in it holds the user's sessions: no other local user may read it.
      if (chmod(folder.c_str(), 0700) != 0) return fail(errno);
      WriteStderrLine(std::string("the ") + what + " `" + folder + "` was open to other users (mode " +
                      Octal(st.st_mode) + "); made it private (0700)");
      break;
    case FolderAccess::use:
      break;
  }
  if (access(path.c_str(), R_OK | W_OK | X_OK) != 0) return fail(errno);
  return Ok();
}

}  // namespace shell::gtk
