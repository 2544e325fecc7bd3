// The files of one download on disk: the reserved name, the partial file the engine writes,
// and moving the finished file into place. No file this process did not create is ever
// replaced or removed.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell/core/downloads.h"
#include "shell/core/result.h"

namespace shell::gtk {

// A file this process created, known by its identity, so that it is replaced or removed only
// while it is still that file.
struct OwnedFile {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};

struct DownloadFiles {
  std::string folder;
  std::string name;     // the name the user asked for, cleaned
  OwnedFile target;     // the reservation of the final name: an empty file until the end
  OwnedFile partial;    // the engine's destination, beside the target
};

struct PreparedFiles {
  std::optional<DownloadFiles> files;
  DownloadFailure failure = DownloadFailure::write;  // when there are no files
  std::string detail;
};

// Creates `folder` if it is missing and reserves, by exclusive creation, a free name for the
// cleaned `suggested` name and a partial file beside it.
PreparedFiles PrepareDownloadFiles(const std::string& folder, std::string_view suggested);

// Moves the complete partial file onto the reservation, or onto a new free name when the
// reservation is no longer ours. Returns the file's path.
Result<std::string> MoveIntoPlace(const DownloadFiles& files);

// Removes what is left of a download that ended without a file: the partial file, the engine's
// own temporary file beside it and the reservation, if it is still ours.
void RemoveDownloadFiles(const DownloadFiles& files);

}  // namespace shell::gtk
