#!/usr/bin/env bash
# Runs a command in a private D-Bus session (dbus-run-session) with a GNOME Keyring of its own,
# unlocked, whose files live in a temporary folder; ends the keyring daemon by its pid and removes
# the folder when the command is done. The user's own session and keyring are never touched.
# Usage: keyring_session.sh COMMAND [ARG...]
set -uo pipefail

if [ -z "${VELKARIN_KEYRING_SESSION:-}" ]; then
  export VELKARIN_KEYRING_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/velkarin-keyring-XXXXXX")
mkdir -m 700 "$home/run"
printf 'velkarin-test-keyring' >"$home/unlock"
# --unlock reads the password on stdin and creates the login keyring with it, unlocked.
env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/run" \
  gnome-keyring-daemon --foreground --unlock --components=secrets <"$home/unlock" >"$home/daemon.log" 2>&1 &
daemon=$!

cleanup() {
  kill "$daemon" 2>/dev/null
  wait "$daemon" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 100); do
  owned && break
  if ! kill -0 "$daemon" 2>/dev/null; then
    echo "keyring_session: gnome-keyring-daemon did not start:" >&2
    cat "$home/daemon.log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! owned; then
  echo "keyring_session: no Secret Service on the private bus after 10 s" >&2
  exit 1
fi

"$@"
