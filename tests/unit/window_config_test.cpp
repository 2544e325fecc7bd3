/*
 * Pins the window record twice: as a default-built WindowConfig, then as MainWindowRecord fills it
 * for this program. The second test leans on the first, since it compares the whole record with a
 * default one after copying over the fields meant to differ. The last test covers addresses for
 * which no record may be built.
 */
#include <gtest/gtest.h>

#include "context/context.h"
#include "shell/core/window_config.h"
#include "veltarin/identity.h"

namespace {

using shell::WindowConfig;

TEST(WindowConfig, DefaultsOfARecordBuiltWithNothing) {
  const WindowConfig w;
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  // Has to stop the test on failure, since std::get on the wrong alternative throws.
  ASSERT_TRUE(std::holds_alternative<shell::AppPage>(w.url));
  EXPECT_EQ(std::get<shell::AppPage>(w.url).path, "index.html");
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  EXPECT_EQ(w.title, shell::kGenericWindowTitle);
  EXPECT_TRUE(w.dragDropEnabled);
  EXPECT_FALSE(w.center);
  // Absent is a state of its own, never zero, empty or false.
  EXPECT_FALSE(w.x.has_value());
  EXPECT_FALSE(w.y.has_value());
  EXPECT_FALSE(w.minWidth.has_value());
  EXPECT_FALSE(w.minHeight.has_value());
  EXPECT_FALSE(w.maxWidth.has_value());
  EXPECT_FALSE(w.maxHeight.has_value());
  EXPECT_FALSE(w.preventOverflow.has_value());
  EXPECT_FALSE(w.userAgent.has_value());
  EXPECT_FALSE(w.devtools.has_value());
  EXPECT_FALSE(w.theme.has_value());
  EXPECT_FALSE(w.dataDirectory.has_value());
  EXPECT_FALSE(w.additionalBrowserArgs.has_value());
  EXPECT_FALSE(w.proxyUrl.has_value());
  EXPECT_FALSE(w.backgroundColor.has_value());
  // The flags whose default is true.
  for (bool flag : {w.resizable, w.maximizable, w.minimizable, w.closable, w.focus, w.focusable, w.visible,
                    w.decorations, w.shadow, w.allowLinkPreview, w.generalAutofillEnabled})
    EXPECT_TRUE(flag);
  for (bool flag : {w.fullscreen, w.transparent, w.maximized, w.alwaysOnBottom, w.alwaysOnTop,
                    w.visibleOnAllWorkspaces, w.contentProtected, w.skipTaskbar, w.hiddenTitle, w.acceptFirstMouse,
                    w.incognito, w.zoomHotkeysEnabled, w.browserExtensionsEnabled, w.useHttpsScheme,
                    w.javascriptDisabled, w.disableInputAccessoryView})
    EXPECT_FALSE(flag);
  EXPECT_EQ(w.titleBarStyle, shell::TitleBarStyle::visible);
  EXPECT_EQ(w.scrollBarStyle, shell::ScrollBarStyle::default_);
}

TEST(WindowConfig, ThisProgramsRecordDiffersOnlyWhereItShould) {
  auto built = veltarin::MainWindowRecord(veltarin::identity::ServiceUrl());
  ASSERT_TRUE(built) << built.error().message;
  // Refers into built, which therefore has to stay alive and unchanged for the rest of the test.
  const WindowConfig& w = *built;
  EXPECT_FALSE(w.create);
  ASSERT_TRUE(std::holds_alternative<shell::ExternalUrl>(w.url));
  EXPECT_EQ(std::get<shell::ExternalUrl>(w.url).url.Serialize(), veltarin::identity::ServiceUrl());
  EXPECT_FALSE(w.dragDropEnabled);
  EXPECT_TRUE(w.center);
  EXPECT_EQ(w.width, 1400);
  EXPECT_EQ(w.height, 900);
  EXPECT_EQ(w.minWidth, 1024);
  EXPECT_EQ(w.minHeight, 700);
  EXPECT_EQ(w.title, "Вельтарин");

  // Every other field keeps its default: put the nine back and compare whole records.
  WindowConfig expected;
  // Copied from the record under test, because their values were checked above. Any other field
  // that strays from its default then shows up in the comparison; a new deliberate difference
  // needs its own check and a line here.
  expected.create = w.create;
  expected.url = w.url;
  expected.dragDropEnabled = w.dragDropEnabled;
  expected.center = w.center;
  expected.width = w.width;
  expected.height = w.height;
  expected.minWidth = w.minWidth;
  expected.minHeight = w.minHeight;
  expected.title = w.title;
  EXPECT_EQ(w, expected);
}

TEST(WindowConfig, UnparsableServiceAddressFailsTheRecord) {
  // The ftp address is well formed, unlike the other three, so parsing alone is not enough: the
  // scheme has to be acceptable too.
  for (const char* bad : {"https://bad host/", "not a url", "", "ftp://files.example/"}) {
    auto built = veltarin::MainWindowRecord(bad);
    EXPECT_FALSE(built) << bad;
  }
}

}  // namespace
