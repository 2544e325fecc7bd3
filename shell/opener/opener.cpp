/*
 * Gives the application its platform's URL opener, which reports through the application's
 * backend.
 */
#include "shell/opener/opener.h"

namespace shell::opener {

Result<void> OpenerPlugin::Initialize(App& app) {
  app.Manage<OpenerService>(CreatePlatformOpener(app.backend()));
  return Ok();
}

}  // namespace shell::opener
