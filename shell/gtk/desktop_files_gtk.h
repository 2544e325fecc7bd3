// Hands a file to the desktop: to the application the user chose for its type, or to the file
// manager showing it in its folder.
#pragma once

#include <functional>
#include <string>

#include "shell/core/downloads.h"

namespace shell::gtk {

// Opens `path` with the default application for its type; `failed` hears why when it cannot.
void OpenWithDefaultApp(const std::string& path, std::function<void(OpenFailure)> failed);

// Asks the file manager to show `path` selected in its folder (org.freedesktop.FileManager1
// ShowItems on the session bus); without one, opens the folder with its default application.
void ShowInFileManager(const std::string& path);

}  // namespace shell::gtk
