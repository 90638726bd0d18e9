#!/usr/bin/env bash
# An installation with another prefix than the build's: the files that name
# the program (polkit action, user service) name the installed one, and every
# installed file is in place.
#   scripts/check_install.sh BUILD_FOLDER
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
cmake --install "$build" --prefix "$dest/usr" >/dev/null
status=0
for file in bin/hostsync bin/procrun share/man/man1/hostsync.1.gz share/man/man1/procrun.1.gz \
            share/applications/hostsync.desktop share/icons/hicolor/scalable/apps/hostsync.svg \
            share/polkit-1/rules.d/49-hostsync.rules lib/systemd/user/hostsync.timer; do
  [ -e "$dest/usr/$file" ] || { echo "missing: $file"; status=1; }
done
grep -q "exec.path\">$dest/usr/bin/hostsync<" "$dest/usr/share/polkit-1/actions/org.hostsync.update-hosts.policy" ||
  { echo "the polkit action does not name $dest/usr/bin/hostsync"; status=1; }
grep -qx "ExecStart=$dest/usr/bin/hostsync" "$dest/usr/lib/systemd/user/hostsync.service" ||
  { echo "the service does not start $dest/usr/bin/hostsync"; status=1; }
gzip -t "$dest/usr/share/man/man1/hostsync.1.gz" || status=1
# The units as systemd reads them (where systemd is installed).
if command -v systemd-analyze >/dev/null; then
  (cd "$dest/usr/lib/systemd/user" && systemd-analyze verify --man=no ./hostsync.service ./hostsync.timer) || status=1
else
  echo "note: no systemd-analyze, the units were not verified"
fi
exit $status
