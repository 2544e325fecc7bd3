// The GIO opener with a named program: no display is needed to start a program.
#include <glib/gstdio.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/opener/opener.h"
#include "tests/unit/fake_backend.h"

namespace {

namespace fs = std::filesystem;

// Owns one fresh directory for a test. The destructor deletes it with its contents, so the scripts
// and the files they wrote go too, even when an ASSERT leaves the test early.
struct TempDir {
  TempDir() {
    gchar* made = g_dir_make_tmp("opener test XXXXXX", nullptr);  // a space in the path on purpose
    path = made;
    g_free(made);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// Runs the loop until the opener reports; returns its outcome.
shell::Result<void> OpenAndWait(shell::opener::OpenerService& opener, const std::string& url,
                                const std::string& program) {
  // A null context means the default main context, which GIO uses for asynchronous results unless
  // the thread has pushed another.
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::optional<shell::Result<void>> outcome;
  opener.OpenUrl(url, program, [&](shell::Result<void> r) {
    outcome.emplace(std::move(r));
    g_main_loop_quit(loop);
  });
  // The callback may run before OpenUrl returns. Its quit would then come before the run, and a
  // loop started afterwards would wait for a report already given.
  if (!outcome) g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return std::move(*outcome);
}

// The opener reports the start of a program, not its end, so the output may come later. The wait
// lasts at most 200 times 50 ms, about 10 seconds; after that a missing file reads as an empty
// string and the comparison fails.
std::string ReadWhenWritten(const fs::path& file) {
  for (int i = 0; i < 200 && !fs::exists(file.string() + ".done"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GioOpener, NamedProgramGetsTheAddressAsItsOnlyArgumentWithoutAShell) {
  TempDir dir;
  const fs::path program = dir.path / "fake browser";
  {
    // The inner block closes the stream, so the script is complete on disk before it is started.
    std::ofstream script(program);
    // The argument count comes first, then each argument on its own line. The .done file is made
    // last, so its presence means args is complete.
    script << "#!/bin/sh\nd=$(dirname \"$0\")\nprintf '%s\\n' \"$#\" \"$@\" > \"$d/args\"\n: > \"$d/args.done\"\n";
  }
  fs::permissions(program, fs::perms::owner_all);
  // A shell would run the touch inside $( ) and split the text at the semicolon and ampersand.
  // Passed directly, it arrives as one argument, and the file is never made.
  const std::string url = "https://example.com/?q=$(touch " + (dir.path / "pwned").string() + ");x='a b'&`id`";

  shell::testing::FakeBackend loop;
  auto opener = shell::opener::CreatePlatformOpener(loop);
  auto outcome = OpenAndWait(*opener, url, program.string());
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(ReadWhenWritten(dir.path / "args"), "1\n" + url + "\n");
  EXPECT_FALSE(fs::exists(dir.path / "pwned"));
}

TEST(GioOpener, AProgramStartsWithTheSignalsTheShellBlocksUnblocked) {
  TempDir dir;
  const fs::path program = dir.path / "browser";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\nd=$(dirname \"$0\")\ngrep SigBlk /proc/self/status > \"$d/mask\"\n: > \"$d/mask.done\"\n";
  }
  fs::permissions(program, fs::perms::owner_all);
  sigset_t term, before, after;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // A child inherits the blocked signals through fork and exec, so without a reset in the launch
  // the script would see SIGTERM blocked.
  pthread_sigmask(SIG_BLOCK, &term, &before);

  shell::testing::FakeBackend loop;
  auto opener = shell::opener::CreatePlatformOpener(loop);
  auto outcome = OpenAndWait(*opener, "https://example.com/", program.string());
  // Fetches the mask as the launch left it while putting the first one back, before an ASSERT can
  // end the test.
  pthread_sigmask(SIG_SETMASK, &before, &after);
  ASSERT_TRUE(outcome) << outcome.error().message;
  // SIGTERM is signal 15, bit 14 of this hexadecimal mask, so a leaked block would show as 4000 at
  // the end.
  EXPECT_EQ(ReadWhenWritten(dir.path / "mask"), "SigBlk:\t0000000000000000\n");
  EXPECT_TRUE(sigismember(&after, SIGTERM)) << "the shell's own mask is back after the launch";
}

TEST(GioOpener, ProgramThatCannotStartIsAnErrorWithText) {
  TempDir dir;
  shell::testing::FakeBackend loop;
  auto opener = shell::opener::CreatePlatformOpener(loop);
  auto outcome = OpenAndWait(*opener, "https://example.com/", (dir.path / "missing program").string());
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.error().message.find("missing program"), std::string::npos) << outcome.error().message;
}

}  // namespace
