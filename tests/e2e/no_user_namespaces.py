#!/usr/bin/env python3
"""Runs a command as an ordinary user on a system that allows that user no user namespaces, as
containers and some distributions do: inside a user namespace of its own whose limit of nested
ones is 0, so the kernel itself refuses them. Needs root; the command keeps this process's id.
   no_user_namespaces.py uid command [arguments...]"""

import ctypes
import os
import sys

CLONE_NEWUSER = 0x10000000


def main():
    uid = int(sys.argv[1])
    libc = ctypes.CDLL(None, use_errno=True)
    me = os.getpid()
    ready_r, ready_w = os.pipe()
    helper = os.fork()
    if helper == 0:
        # From outside, where mapping ids needs no permission of the new namespace's.
        os.close(ready_w)
        os.read(ready_r, 1)
        for name in ("uid_map", "gid_map"):
            with open(f"/proc/{me}/{name}", "w") as f:
                f.write("0 0 65536\n")
        os._exit(0)
    os.close(ready_r)
    if libc.unshare(CLONE_NEWUSER) != 0:
        sys.exit(f"no_user_namespaces.py: unshare: {os.strerror(ctypes.get_errno())}")
    os.write(ready_w, b"x")
    os.close(ready_w)
    _, status = os.waitpid(helper, 0)
    if status != 0:
        sys.exit("no_user_namespaces.py: the id maps could not be written")
    with open("/proc/sys/user/max_user_namespaces", "w") as f:
        f.write("0\n")
    os.setgroups([])
    os.setresgid(uid, uid, uid)
    os.setresuid(uid, uid, uid)
    os.execvp(sys.argv[2], sys.argv[2:])


main()
