#!/usr/bin/env bash
# `quillon --help` and `--version` answer in the terminal without a display;
# an unknown option is refused. Argument: the program.
set -euo pipefail
program="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }

# No display of any kind: were a window framework started, it would abort.
run() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$program" "$@"; }

help="$(run --help)" || fail "--help exited with $?"
grep -q '^Usage: quillon \[FILE | FOLDER\]\.\.\.$' <<<"$help" || fail "--help printed: $help"
grep -q -- '--version' <<<"$help" || fail "--help does not mention --version"
[ "$(run -h)" = "$help" ] || fail "-h differs from --help"

version="$(run --version)" || fail "--version exited with $?"
[[ "$version" =~ ^Quillon\ [0-9]+(\.[0-9]+)+$ ]] || fail "--version printed: $version"
[ "$(run some.mp3 -v)" = "$version" ] || fail "-v after a path differs from --version"

# Every mistake is reported before a display is needed.
for args in "--no-such-option" "--run --undo" "--dry-run --format=csv" "--undo some.mp3"; do
  status=0
  # shellcheck disable=SC2086
  err="$(run $args 2>&1 >/dev/null)" || status=$?
  [ "$status" -eq 2 ] || fail "'$args' gave exit status $status: $err"
  grep -q "^quillon: " <<<"$err" || fail "'$args' printed: $err"
done
err="$(run --no-such-option 2>&1 >/dev/null)" || true
grep -q "unknown option '--no-such-option'" <<<"$err" || fail "an unknown option printed: $err"

# The headless actions need no display either.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/music/Album"
printf '\xff\xfb\x90\x00%0400d' 0 >"$work/music/Album/01 Song.mp3"
export XDG_DATA_HOME="$work/xdg"
out="$(run --dry-run "$work/music")" || fail "--dry-run exited with $?"
grep -q "01 Song.mp3: written" <<<"$out" || fail "--dry-run printed: $out"
[ ! -e "$work/xdg" ] || fail "--dry-run created the data folder"
out="$(run --run "$work/music")" || fail "--run exited with $?"
grep -q "^1 written, 0 skipped, 0 failed in " <<<"$out" || fail "--run printed: $out"
out="$(run --undo)" || fail "--undo exited with $?"
grep -q "^1 restored, 0 changed since, 0 failed in " <<<"$out" || fail "--undo printed: $out"
echo "ok"
