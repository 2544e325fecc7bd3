#include "shell/gtk/download_files_gtk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <glib.h>

#include "shell/core/download_names.h"
#include "shell/core/lexical_path.h"

namespace shell::gtk {
namespace {

// WebKitGTK (2.50) writes a download into "<destination>.wkdownload" and renames that over the
// destination once complete; on failure or cancel it removes both. A file already at that name
// is moved aside to "<name>~" by the engine, so the name must be free as well.
constexpr std::string_view kEngineSuffix = ".wkdownload";
// Our partial file beside the target: "Счёт-001.pdf.part".
constexpr std::string_view kPartialSuffix = ".part";

std::string InFolder(const std::string& folder, std::string_view name) {
  return lexical_path::Join(folder, name, lexical_path::Style::posix);
}

// Whether anything, even a dangling link, has the name; an unreadable entry counts as taken.
bool NameInUse(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool StillOurs(const OwnedFile& file) {
  struct stat st {};
  return lstat(file.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == file.device &&
         st.st_ino == file.inode && st.st_size == 0;
}

struct Reservation {
  std::optional<OwnedFile> file;
  bool system_error = false;  // else every name was taken
  std::string error;
};

// Takes the first free numbered form of `name` in `folder` by creating it exclusively: of two
// downloads of one name at the same moment, each gets its own. With `for_engine`, the engine's
// temporary name beside it must be free too.
Reservation Reserve(const std::string& folder, std::string_view name, bool for_engine) {
  Reservation out;
  OwnedFile file;
  auto chosen = ChooseFreeName(name, [&](const std::string& candidate) -> Result<bool> {
    const std::string path = InFolder(folder, candidate);
    // O_EXCL also refuses a name that is a link, dangling or not, so no link is ever followed.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) return false;
      out.system_error = true;
      return MakeError(std::strerror(errno));
    }
    struct stat st {};
    const int stat_error = fstat(fd, &st) == 0 ? 0 : errno;
    close(fd);
    if (stat_error) {
      unlink(path.c_str());
      out.system_error = true;
      return MakeError(std::strerror(stat_error));
    }
    if (for_engine && NameInUse(path + std::string(kEngineSuffix))) {
      unlink(path.c_str());
      return false;
    }
    file = OwnedFile{path, st.st_dev, st.st_ino};
    return true;
  });
  if (chosen) out.file = std::move(file);
  else out.error = chosen.error().message;
  return out;
}

PreparedFiles Failed(DownloadFailure failure, std::string detail = {}) {
  PreparedFiles out;
  out.failure = failure;
  out.detail = std::move(detail);
  return out;
}

PreparedFiles FailedReservation(const Reservation& r) {
  return Failed(r.system_error ? DownloadFailure::write : DownloadFailure::no_free_name, r.error);
}

}  // namespace

PreparedFiles PrepareDownloadFiles(const std::string& folder, std::string_view suggested) {
  // Made like the user's other folders: the umask decides who may read it.
  struct stat st {};
  if (g_mkdir_with_parents(folder.c_str(), 0777) != 0 || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      access(folder.c_str(), W_OK | X_OK) != 0)
    return Failed(DownloadFailure::folder, folder);

  DownloadFiles files;
  files.folder = folder;
  files.name = CleanFileName(suggested);
  Reservation target = Reserve(folder, files.name, false);
  if (!target.file) return FailedReservation(target);
  files.target = *target.file;

  const std::string taken = lexical_path::FileName(files.target.path, lexical_path::Style::posix);
  Reservation partial = Reserve(folder, taken + std::string(kPartialSuffix), true);
  if (!partial.file) {
    unlink(files.target.path.c_str());
    return FailedReservation(partial);
  }
  files.partial = *partial.file;
  PreparedFiles out;
  out.files = std::move(files);
  return out;
}

Result<std::string> MoveIntoPlace(const DownloadFiles& files) {
  std::string target = files.target.path;
  if (!StillOurs(files.target)) {
    // Someone put a file of their own at the reserved name, or took the reservation away:
    // theirs stays, and the download takes the next free name.
    Reservation fresh = Reserve(files.folder, files.name, false);
    if (!fresh.file) return MakeError(fresh.error);
    target = fresh.file->path;
  }
  if (rename(files.partial.path.c_str(), target.c_str()) != 0) {
    const int error = errno;
    if (target != files.target.path) unlink(target.c_str());
    return MakeError(std::strerror(error));
  }
  return target;
}

void RemoveDownloadFiles(const DownloadFiles& files) {
  // The partial names were free when reserved and only the engine writes there.
  unlink((files.partial.path + std::string(kEngineSuffix)).c_str());
  unlink(files.partial.path.c_str());
  if (StillOurs(files.target)) unlink(files.target.path.c_str());
}

}  // namespace shell::gtk
