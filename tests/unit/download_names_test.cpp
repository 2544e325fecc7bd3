/*
 * Pins down how a suggested download name becomes a file in a folder. The suggestion is first
 * reduced to one plain, length-limited file name. A number is then put before its extension until
 * a caller-supplied claim accepts the result, and the folder itself comes from the configured path
 * or the home directory. Everything runs on strings, with a set standing in for the folder, so no
 * disk is touched.
 */
#include "shell/core/download_names.h"

#include <gtest/gtest.h>

#include <set>

namespace shell {
namespace {

// True when `s` decodes as UTF-8 with no sequence cut short.
bool WholeUtf8(std::string_view s) {
  // The step is the length of the sequence just checked, so i stands on a lead byte at each turn
  // as long as the text is well formed.
  for (std::size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xD0, which starts Ж, means 2 bytes and 0xE2, which starts
    // €, means 3.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // This catches a name cut in the middle of its last letter, where the lead byte promises more
    // bytes than are left.
    if (i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// Counts pieces, not bytes: 150 times Ж is 300 bytes.
std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(DownloadNames, CleanNamesArePlainFileNames) {
  struct Case {
    std::string suggested, expected;
  };
  // A control character costs one underscore even when it takes two bytes, as \xc2\x85 does, while
  // bytes that are not UTF-8 cost one each. The explicit length 7 keeps the text after the
  // embedded zero, and the split literal stops the b from being read as part of the hex escape.
  const Case cases[] = {
      {"Счёт-001.pdf", "Счёт-001.pdf"},
      {"report final v2.docx", "report final v2.docx"},
      // Only the last path element, in either system's spelling.
      {"../../.bashrc", "bashrc"},
      {"dir/sub/report.pdf", "report.pdf"},
      {"C:\\Users\\me\\photo.jpg", "photo.jpg"},
      {"dir/", "dir"},
      {"a/..", "a"},
      {"/etc/passwd", "passwd"},
      // Control characters are marked, direction marks dropped.
      {std::string("a\0b.txt", 7), "a_b.txt"},
      {"line\nbreak\t.txt", "line_break_.txt"},
      {"x\x7fy\xc2\x85z", "x_y_z"},
      {"invoice\u202Efdp.exe", "invoicefdp.exe"},
      // Bytes that are no UTF-8, an overlong "/" among them, are no separator either.
      {"\xff\xfename.txt", "__name.txt"},
      {"a\xc0\xaf" "b", "a__b"},
      {"\xed\xa0\x80.txt", "___.txt"},
      // No leading dots or spaces, no trailing spaces.
      {" .hidden name ", "hidden name"},
      {"...", "download"},
      {"", "download"},
      {"   ", "download"},
      {"/", "download"},
      {"./..", "download"},
      {"..\\..\\", "download"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanFileName(c.suggested), c.expected) << c.suggested;
}

TEST(DownloadNames, LongNamesAreCutKeepingTheExtensionAndWholeCharacters) {
  struct Case {
    std::string suggested;
    std::string_view extension;
  };
  // Each suggestion is 300 to 307 bytes long, so each one has to be cut.
  const Case cases[] = {
      {Repeat("a", 296) + ".pdf", ".pdf"},
      // Two-byte letters after one ASCII byte: the limit falls inside a letter.
      {"a" + Repeat("Ж", 149) + ".pdf", ".pdf"},
      {Repeat("Ж", 150) + ".tar.gz", ".tar.gz"},
      {Repeat("€", 100), ""},
      {Repeat("b", 300), ""},
  };
  for (const Case& c : cases) {
    const std::string name = CleanFileName(c.suggested);
    EXPECT_LE(name.size(), kMaxFileNameBytes) << c.suggested;
    // A character takes up to four bytes, so backing off to a character boundary gives up at most
    // three.
    EXPECT_GE(name.size(), kMaxFileNameBytes - 3) << c.suggested;  // cut no shorter than a character needs
    EXPECT_TRUE(WholeUtf8(name)) << name;
    EXPECT_EQ(NameExtension(name), c.extension) << name;
    // Apart from the extension, the result must be an unaltered beginning of the suggestion: the
    // cut takes bytes from the end of the stem only.
    EXPECT_EQ(c.suggested.substr(0, name.size() - c.extension.size()), name.substr(0, name.size() - c.extension.size()));
  }
  // 196 letters and a four-byte extension make 200 bytes, which must pass uncut.
  const std::string fits = Repeat("c", 196) + ".pdf";
  EXPECT_EQ(CleanFileName(fits), fits);
}

TEST(DownloadNames, NumbersGoBeforeTheExtension) {
  struct Case {
    std::string_view name;
    int n;
    std::string_view expected;
  };
  // Number 0 means the name as it is. A .tar before the last extension belongs to it in any letter
  // case, but only with a stem in front, so tar.gz splits at .gz. A tail that is too long, empty,
  // or holds spaces or non-ASCII letters is no extension, and the number goes at the very end.
  const Case cases[] = {
      {"Счёт-001.pdf", 1, "Счёт-001 (1).pdf"},
      {"Счёт-001.pdf", 0, "Счёт-001.pdf"},
      {"archive.tar.gz", 1, "archive (1).tar.gz"},
      {"backup.TAR.ZST", 2, "backup (2).TAR.ZST"},
      {"data.tar", 1, "data (1).tar"},
      {"photo.jpeg", 99, "photo (99).jpeg"},
      {"README", 3, "README (3)"},
      {"v1.2 final", 1, "v1.2 final (1)"},
      {"name.", 1, "name. (1)"},
      {"tar.gz", 1, "tar (1).gz"},
      {"x.verylongextension", 1, "x.verylongextension (1)"},
      {"Счёт.пдф", 1, "Счёт.пдф (1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberedName(c.name, c.n), c.expected) << c.name;
}

TEST(DownloadNames, TheFirstFreeNameIsClaimed) {
  std::set<std::string> folder;
  // Insertion tests and takes the name in one step: true means it was free and is now ours, false
  // that it is taken and the next number is due.
  auto claim = [&](const std::string& name) -> Result<bool> { return folder.insert(name).second; };

  EXPECT_EQ(*ChooseFreeName("Счёт-001.pdf", claim), "Счёт-001.pdf");
  EXPECT_EQ(*ChooseFreeName("Счёт-001.pdf", claim), "Счёт-001 (1).pdf");
  EXPECT_EQ(*ChooseFreeName("archive.tar.gz", claim), "archive.tar.gz");
  EXPECT_EQ(*ChooseFreeName("archive.tar.gz", claim), "archive (1).tar.gz");

  // Numbers 0 to 99 are taken, so the search has to go on to 100.
  for (int n = 0; n <= 99; ++n) folder.insert(NumberedName("a.txt", n));
  EXPECT_EQ(*ChooseFreeName("a.txt", claim), "a (100).txt");

  for (int n = 0; n <= kMaxNameNumber; ++n) folder.insert(NumberedName("full.txt", n));
  const std::size_t before = folder.size();
  auto full = ChooseFreeName("full.txt", claim);
  ASSERT_FALSE(full);
  EXPECT_NE(full.error().message.find("full (999).txt"), std::string::npos) << full.error().message;
  // A failed search must claim nothing; any name it had taken would have made the set grow.
  EXPECT_EQ(folder.size(), before);
}

// False from the claim means "try the next number", but an error would meet every name alike, so
// it is passed on unchanged after a single call.
TEST(DownloadNames, AClaimErrorStopsTheSearch) {
  int asked = 0;
  auto result = ChooseFreeName("a.txt", [&](const std::string&) -> Result<bool> {
    ++asked;
    return MakeError("Permission denied");
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Permission denied");
  EXPECT_EQ(asked, 1);
}

TEST(DownloadNames, TheFolderIsTheConfiguredOneOrDownloadsAtHome) {
  using V = std::optional<std::string_view>;
  struct Case {
    V configured, home;
    std::optional<std::string> expected;
  };
  // A configured folder counts only if it is absolute and is not the home directory itself, a
  // trailing slash aside. Otherwise the answer is Downloads under home, and with no absolute home
  // either there is none.
  const Case cases[] = {
      {"/home/u/Загрузки", "/home/u", "/home/u/Загрузки"},
      {"/data/dl", std::nullopt, "/data/dl"},
      {std::nullopt, "/home/u", "/home/u/Downloads"},
      // What the system reports with nothing configured, and how the user switches it off.
      {"/home/u", "/home/u", "/home/u/Downloads"},
      {"/home/u/", "/home/u", "/home/u/Downloads"},
      {"", "/home/u/", "/home/u/Downloads"},
      {"relative/dl", "/home/u", "/home/u/Downloads"},
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "relative-home", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DownloadFolder(c.configured, c.home), c.expected)
        << c.configured.value_or("(none)") << " | " << c.home.value_or("(none)");
}

}  // namespace
}  // namespace shell
