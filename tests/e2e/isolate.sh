#!/bin/sh
# Runs a command with a network and an X socket folder of its own, so that test files run side by
# side (ctest -j) and beside the runs of other build trees:
# - the e2e build has its service's port compiled in; in a network namespace whose only interface
#   is its loopback, each file has that port to itself;
# - each file starts its own Xvfb on the first free display number, which in a namespace of its own
#   is the same for every file. What a server names after its number must then be private too: its
#   socket file in /tmp/.X11-unix, which another server of the number would replace, sending
#   clients that try the file first (python-xlib) to the wrong server; and the keymap it compiles
#   at start into /var/lib/xkb when it may write there (else /tmp), which another server starting
#   at the same time would overwrite or delete.
#   isolate.sh command [arguments...]
set -eu
PATH="$PATH:/usr/sbin:/sbin"
export PATH
if [ "${1:-}" = --inside ]; then
  uid=$2 gid=$3
  shift 3
  ip link set lo up
  mount -t tmpfs -o mode=1777 isolated-x11 /tmp/.X11-unix
  mount -t tmpfs -o mode=1777 isolated-xkb /var/lib/xkb
  if [ "$uid" -eq 0 ]; then
    exec "$@"
  fi
  # Back to the caller's own ids, in a user namespace nested in the one that set all this up.
  exec unshare --user --map-user="$uid" --map-group="$gid" -- "$@"
fi
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
if [ "$(id -u)" -eq 0 ]; then
  spaces="--net --mount" ids="0 0"
else
  # Anyone else may do this only as root of a user namespace of their own.
  spaces="--user --map-root-user --net --mount" ids="$(id -u) $(id -g)"
fi
# Without the namespaces, files run side by side would take one another's port and display:
# fail, and say why, rather than run the tests unisolated.
# shellcheck disable=SC2086 # word splitting of the option lists is meant
if ! unshare $spaces -- true; then
  echo "isolate.sh: cannot make a network and mount namespace for the end-to-end tests;" \
       "run them as root or where unprivileged user namespaces are allowed" >&2
  exit 1
fi
# shellcheck disable=SC2086
exec unshare $spaces -- "$0" --inside $ids "$@"
