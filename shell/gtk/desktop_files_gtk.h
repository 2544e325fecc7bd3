// Hands a file to the desktop: to the application the user chose for its type, or to the file
// manager showing it in its folder.
#pragma once

#include <string>

namespace shell::gtk {

// Opens `path` with the default application for its type; without one, shows it in its folder.
void OpenWithDefaultApp(const std::string& path);

// Asks the file manager to show `path` selected in its folder (org.freedesktop.FileManager1
// ShowItems on the session bus); without one, opens the folder with its default application.
void ShowInFileManager(const std::string& path);

}  // namespace shell::gtk
