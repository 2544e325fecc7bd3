// What os_win32.cpp also offers the rest of the Windows backend.
#pragma once

#include <optional>
#include <string>

namespace shell::win32 {

// Full path of the running executable; none when the system cannot give it.
std::optional<std::wstring> ExecutablePath();

}  // namespace shell::win32
