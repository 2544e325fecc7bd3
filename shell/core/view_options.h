// Composes the environment of a view from its window record and the application identity.
#pragma once

#include "shell/core/backend.h"
#include "shell/core/config.h"

namespace shell {

// Protocol name of the local asset origin.
inline constexpr std::string_view kAssetProtocol = "veltarin";

// The first page of `record` as the view must load it.
std::string StartUrl(const WindowConfig& record, const Backend& backend);

ViewOptions ComposeViewOptions(const AppConfig& config, const WindowConfig& record, const Backend& backend);

}  // namespace shell
