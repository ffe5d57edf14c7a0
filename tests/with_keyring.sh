#!/bin/sh
# Runs a command in a private D-Bus session with an unlocked desktop keyring of
# its own, kept in a temporary home, so tests never touch the user's keyring.
set -e
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
dbus-run-session -- sh -c 'echo pemtra-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' keyring "$@"
