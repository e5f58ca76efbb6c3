# SPDX-License-Identifier: BSD-3-Clause
# Sourced by the tests that run the README's examples as written.

# readme_block README HEADING LANGUAGE [N]: the N-th (default the first) fenced
# block in LANGUAGE ("sh", "python", "r") of the section whose heading starts
# with "## HEADING".
readme_block() {
  awk -v heading="## $2" -v fence="\`\`\`$3" -v want="${4:-1}" '
    index($0, heading) == 1 { on = 1; next }
    on && /^## / { exit }
    on && $0 == fence { n++; grab = n == want; next }
    on && /^```/ { grab = 0; next }
    on && grab' "$1"
}

# put_on_path DIRECTORY...: the programs of these build directories come
# first on PATH.
put_on_path() {
  for dir in "$@"; do PATH="$dir:$PATH"; done
}

# debian_python: Debian's interpreter, which has the python3-* packages (numpy,
# xarray), where there is one; else the first python3 on PATH.
debian_python() {
  if [ -x /usr/bin/python3 ]; then echo /usr/bin/python3; else echo python3; fi
}

# require_commands COMMAND...: each is on PATH, or the test fails naming the set-up.
require_commands() {
  for command in "$@"; do
    command -v "$command" > /dev/null || { echo "$command is not installed (scripts/install_dependencies.sh)"; exit 1; }
  done
}

# enter_scratch: a fresh working directory, removed when the test ends.
enter_scratch() {
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  cd "$scratch"
}

fail() { echo "$*"; exit 1; }
