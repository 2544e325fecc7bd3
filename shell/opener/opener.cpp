#include "shell/opener/opener.h"

namespace shell::opener {

Result<void> OpenerPlugin::Initialize(App& app) {
  app.Manage<OpenerService>(CreatePlatformOpener());
  return Ok();
}

}  // namespace shell::opener
