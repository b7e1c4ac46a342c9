#!/usr/bin/env bash
# Registers Tallyhive Desk with the current user's desktop: the menu entry (pointing at PROGRAM), the
# session log file type and the icon, in the XDG data folder. Safe to run again; silent on success.
set -euo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$data/applications" "$data/mime/packages" "$data/icons/hicolor/scalable/apps" \
  "$data/icons/hicolor/scalable/mimetypes"
# The entry names the program by its full path: a build tree is not on PATH.
sed "s|^Exec=tallyhive-desk |Exec=\"$program\" |" "$here/tallyhive-desk.desktop" >"$data/applications/tallyhive-desk.desktop"
cp "$here/tallyhive-desk.xml" "$data/mime/packages/tallyhive-desk.xml"
cp "$here/tallyhive-desk.svg" "$data/icons/hicolor/scalable/apps/tallyhive-desk.svg"
cp "$here/tallyhive-desk.svg" "$data/icons/hicolor/scalable/mimetypes/application-x-tallyhive.svg"
command -v update-mime-database >/dev/null && update-mime-database "$data/mime" >/dev/null 2>&1 || true
command -v update-desktop-database >/dev/null && update-desktop-database "$data/applications" >/dev/null 2>&1 || true
command -v xdg-mime >/dev/null && xdg-mime default tallyhive-desk.desktop application/x-tallyhive >/dev/null 2>&1 || true
exit 0
