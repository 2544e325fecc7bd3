/*
 * Checks by table which of use, make_private or refuse DecideFolderAccess answers for a folder's
 * owner, its mode and the asking user id. Ownership outweighs mode: a folder of another uid is
 * refused even at 0700, while the user's own folder is used as it stands only when group and
 * others have no bits at all.
 */
#include "shell/core/profile_access.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(ProfileAccess, TheUsersFolderIsClosedToOthersAndAnotherUsersIsRefused) {
  struct Case {
    std::uint32_t owner, mode, uid;
    FolderAccess expected;
  };
  // The directory type bit of a POSIX st_mode, so each mode has the shape stat reports for a
  // folder: kDir | 0755 is 0040755.
  constexpr std::uint32_t kDir = 0040000;
  for (const Case& c : {
           Case{1000, kDir | 0700, 1000, FolderAccess::use},
           Case{1000, kDir | 01700, 1000, FolderAccess::use},  // sticky: no one else's access
           Case{1000, kDir | 0500, 1000, FolderAccess::use},   // unwritable: left to the write check
           Case{1000, kDir | 0755, 1000, FolderAccess::make_private},
           Case{1000, kDir | 0750, 1000, FolderAccess::make_private},
           Case{1000, kDir | 0701, 1000, FolderAccess::make_private},
           Case{1000, kDir | 0720, 1000, FolderAccess::make_private},
           Case{0, kDir | 0755, 0, FolderAccess::make_private},
           Case{1001, kDir | 0700, 1000, FolderAccess::refuse},
           Case{1001, kDir | 0777, 1000, FolderAccess::refuse},  // not ours to close either
           Case{0, kDir | 0700, 1000, FolderAccess::refuse},
           Case{1000, kDir | 0700, 0, FolderAccess::refuse},     // root gets no exception
       })
    EXPECT_EQ(DecideFolderAccess(c.owner, c.mode, c.uid), c.expected)
        << "owner " << c.owner << " mode " << std::oct << c.mode << std::dec << " uid " << c.uid;
}

}  // namespace
}  // namespace shell
