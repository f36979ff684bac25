#!/bin/bash
# The desktop's entry and icon as an install lays them out: cmake --install of the desktop entry
# into a temporary prefix gives share/applications/zorbel-desktop.desktop, which validates, names
# the installed program and an icon that the hicolor theme of that prefix holds.
#   desktop_entry_install.sh <cmake> <build directory>
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "desktop entry: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$prefix" --component desktop-entry >/dev/null
entry=$prefix/share/applications/zorbel-desktop.desktop
[[ -f $entry ]] || fail "no $entry after the install"

icon=$(sed -n 's/^Icon=//p' "$entry")
[[ -n $icon && $icon != */* ]] || fail "Icon= names no theme icon: '$icon'"
shopt -s nullglob
icons=("$prefix"/share/icons/hicolor/*/apps/"$icon".{svg,png})
(( ${#icons[@]} > 0 )) || fail "no $icon under $prefix/share/icons/hicolor/<size>/apps/"
grep -q '<svg' "${icons[0]}" || [[ ${icons[0]} == *.png ]] || fail "${icons[0]} is no SVG"

exec_line=$(sed -n 's/^Exec=//p' "$entry")
[[ $exec_line == "zorbel-desktop %u" ]] || fail "Exec= is '$exec_line', not the installed program with its link"
grep -qx 'MimeType=x-scheme-handler/zorbel;' "$entry" || fail "the entry does not take zorbel:// links"

if ! command -v desktop-file-validate >/dev/null; then
  echo "desktop entry: skipped the validation: desktop-file-validate is not installed (Debian's desktop-file-utils)"
  exit 77
fi
desktop-file-validate "$entry" || fail "$entry does not validate"
echo "desktop entry: $entry and ${icons[0]#"$prefix"/} installed; the entry validates"
