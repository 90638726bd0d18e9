#!/usr/bin/env bash
# The polkit rule for unattended runs, run by duktape (the engine of Debian's
# polkitd) against a stand-in of polkit's rule interface: a member of the
# group "hostsync" outside an active session is allowed without a prompt;
# an active session, another group or another action gets no answer from the
# rule, so the action's own default (auth_admin) applies.
#   scripts/check_polkit_rule.sh RULES_FILE
set -euo pipefail
rules=$1
command -v duk >/dev/null || { echo "duk (package duktape) is needed" >&2; exit 1; }
script=$(mktemp --suffix=.js)
trap 'rm -f "$script"' EXIT
{
  cat <<'JS'
var rules = [];
var polkit = { Result: { YES: "yes", NO: "no", AUTH_ADMIN: "auth_admin" },
               addRule: function (rule) { rules.push(rule); } };
function ask(actionId, groups, active) {
  var action = { id: actionId, lookup: function () { return ""; } };
  var subject = { user: "ana", active: active, local: active,
                  isInGroup: function (g) { return groups.indexOf(g) >= 0; } };
  for (var i = 0; i < rules.length; ++i) {
    var answer = rules[i](action, subject);
    if (answer !== undefined && answer !== null) return answer;
  }
  return "default";
}
JS
  cat "$rules"
  cat <<'JS'
var cases = [
  ["org.hostsync.update-hosts", ["users", "hostsync"], false, "yes"],
  ["org.hostsync.update-hosts", ["users", "hostsync"], true, "default"],
  ["org.hostsync.update-hosts", ["users"], false, "default"],
  ["org.freedesktop.policykit.exec", ["hostsync"], false, "default"],
];
var failed = 0;
for (var i = 0; i < cases.length; ++i) {
  var c = cases[i];
  var got = ask(c[0], c[1], c[2]);
  if (got !== c[3]) { print("FAIL " + JSON.stringify(c) + " gave " + got); failed++; }
}
if (failed) throw new Error(failed + " case(s) failed");
print("polkit rule: " + cases.length + " cases pass");
JS
} >"$script"
duk "$script"
