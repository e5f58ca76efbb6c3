#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-3-Clause
# Installs the build into a scratch prefix and takes it out again with
# `--target uninstall`; packages it with cpack -G DEB and checks the package
# with lintian; installs the package into a scratch root with dpkg --root,
# runs the programs and imports the Python module from there, removes it and
# finds nothing left. The machine's own /usr is never touched.
#   install_and_package_test.sh BUILD_DIRECTORY README
set -euo pipefail
source "$(dirname "$0")/../support/readme_examples.sh"
build=$1 readme=$2
require_commands dpkg dpkg-deb lintian man
scratch=$(mktemp -d)
# The installs below rewrite the build's install manifest, which a user's
# `--target uninstall` reads: it is put back at the end.
manifest=$build/install_manifest.txt
[ ! -e "$manifest" ] || cp "$manifest" "$scratch/manifest.saved"
finish() {
  if [ -e "$scratch/manifest.saved" ]; then cp "$scratch/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$scratch"
}
trap finish EXIT
# Python writes bytecode beside what it imports, as it does for a user; the
# removals must take it away too.
unset PYTHONDONTWRITEBYTECODE
source "$(dirname "$0")/../../scripts/programs.sh"
mapfile -t programs < <(program_names)
module=false
! ls "$build"/python/o3avk/_core*.so >/dev/null 2>&1 || module=true
# imports DIR: /usr/bin/python3 imports o3avk from DIR, and not from anywhere else on its path.
imports() {
  (cd "$scratch" && PYTHONPATH=$1 /usr/bin/python3 -c \
    'import o3avk, sys; assert o3avk.__file__.startswith(sys.argv[1] + "/"), o3avk.__file__' "$1")
}

# A prefix that holds a file of the user's own, which the uninstall leaves.
prefix=$scratch/prefix
mkdir -p "$prefix/bin" && echo mine > "$prefix/bin/their_program"
cmake --install "$build" --prefix "$prefix" >/dev/null
for program in "${programs[@]}"; do
  test -x "$prefix/bin/$program" || fail "not installed: bin/$program"
  page="$prefix/share/man/man1/$program.1.gz"
  gzip -t "$page" || fail "no man page for $program"
  # A real page: the sections a user looks for, from --help and docs/man.
  sections=$(zcat "$page" | sed -n 's/^\.SH //p' | tr '\n' ' ')
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    case " $sections" in *" $section "*) ;; *) fail "$program(1) has no $section section: $sections" ;; esac
  done
  # Its SEE ALSO names only programs that are installed.
  for named in $(zcat "$page" | sed -n '/^\.SH SEE ALSO/,$p' | grep -o 'o3_avk[a-z_]*' | sort -u); do
    test -x "$prefix/bin/$named" || fail "$program(1) names $named, which is not installed"
  done
done
test -f "$prefix/share/doc/o3-avk/README.md" || fail "no README"
# man shows the export's examples, with what a user selects records by.
shown=$(MANWIDTH=100 man -l "$prefix/share/man/man1/o3_avk_to_netcdf.1.gz" 2>/dev/null)
examples=$(sed -n '/^EXAMPLES/,/^[A-Z]/p' <<< "$shown")
for word in kernel_status record_flags source_product; do
  grep -q "$word" <<< "$examples" || fail "man o3_avk_to_netcdf: no $word in EXAMPLES"
done
grep -q "provenance goes along" <<< "$shown" || fail "man o3_avk_to_netcdf says nothing of the provenance"
# Every relative link of the installed README leads to an installed file.
docdir=$prefix/share/doc/o3-avk
for link in $(grep -o '](\([^)#]*\)' "$docdir/README.md" | sed 's/^](//' | grep -v -e '^[a-z]*:' -e '^$' | sort -u); do
  [ -e "$docdir/$link" ] || fail "the installed README links $link, which is not installed"
done
# The site directory that sysconfig gives for the prefix.
site=$(/usr/bin/python3 -c 'import sys, sysconfig; print(sysconfig.get_path("platlib", "posix_prefix",
  {"base": sys.argv[1], "platbase": sys.argv[1]}))' "$prefix")
if $module; then
  imports "$site" || fail "the installed o3avk module does not import"
  [ -d "$site/o3avk/__pycache__" ] || fail "no bytecode written beside the installed module"
fi
cmake --build "$build" --target uninstall >/dev/null
left=$(cd "$prefix" && find . ! -type d)
[ "$left" = "./bin/their_program" ] || fail "after the uninstall the prefix holds: $left"
[ "$(cat "$prefix/bin/their_program")" = mine ] || fail "the uninstall changed a file it did not install"
# An empty directory o3avk left behind would still import, as a namespace package.
! imports "$site" 2>/dev/null || fail "o3avk still imports after the uninstall"

# On Debian /usr and /usr/local get the directories Debian's python3 reads
# (staged, never in the machine's /usr).
if $module && /usr/bin/python3 -c 'import sys, sysconfig; sys.exit("deb_system" not in sysconfig.get_scheme_names())'; then
  for system_prefix in /usr /usr/local; do
    stage=$scratch/stage
    DESTDIR=$stage cmake --install "$build" --prefix "$system_prefix" >/dev/null
    site=$(cd "$stage" && find . -path '*/o3avk/__init__.py' | sed 's,^\.,,; s,/o3avk/__init__.py$,,')
    /usr/bin/python3 -c 'import site, sys; sys.exit(sys.argv[1] not in site.getsitepackages())' "$site" ||
      fail "for the prefix $system_prefix the module went to $site, which Debian's python3 does not read"
    rm -rf "$stage"
  done
fi

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/o3-avk_*.deb)
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<< "$depends" || fail "no dependencies found from the binaries"
! $module || grep -q 'python3-numpy' <<< "$depends" || fail "the package does not depend on python3-numpy: $depends"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 5 ] || fail "no extended description"
dpkg-deb -x "$deb" "$scratch/contents"
doc=$scratch/contents/usr/share/doc/o3-avk
[ "$(zcat "$doc/changelog.Debian.gz" | head -n 1 | cut -d ' ' -f 1,2)" = "o3-avk ($version)" ] ||
  fail "the changelog's latest entry is not this version, $version"
grep -q '^License: BSD-3-Clause$' "$doc/copyright" || fail "the copyright file names no licence"
# No error from lintian, and every warning and note it gives is one that the
# README's packaging section explains.
lintian -I "$deb" > "$scratch/lintian.txt" 2> /dev/null || true
! grep '^E:' "$scratch/lintian.txt" || fail "lintian reports errors"
explained=$(awk '/^## / { on = index($0, "## Licence and packaging") == 1 } on' "$readme")
for tag in $(sed -n 's/^[WI]: o3-avk: \([^ ]*\).*/\1/p' "$scratch/lintian.txt" | sort -u); do
  grep -qF "\`$tag\`" <<< "$explained" || fail "lintian gives $tag, which the README does not explain: $(cat "$scratch/lintian.txt")"
done

# Installed and removed by dpkg itself in a scratch root. Its maintainer
# scripts then run outside the root (chrootless), so every path they name
# must lie under $DPKG_ROOT.
dpkg-deb -e "$deb" "$scratch/control"
for script in preinst postinst prerm postrm; do
  [ ! -e "$scratch/control/$script" ] ||
    ! grep -v '^ *#' "$scratch/control/$script" | sed 's,\$DPKG_ROOT/,,g' | grep -E '/(usr|var|etc|opt)/' ||
    fail "the $script names a path outside \$DPKG_ROOT"
done
root=$scratch/root
mkdir -p "$root"/var/lib/dpkg/{info,updates,triggers}
touch "$root"/var/lib/dpkg/{status,available}
in_root=(dpkg --root="$root" --log=/dev/null --force-not-root --force-depends --force-script-chrootless)
"${in_root[@]}" --install "$deb" > "$scratch/dpkg.txt" 2>&1 || fail "dpkg --install: $(cat "$scratch/dpkg.txt")"
for program in "${programs[@]}"; do
  said=$("$root/usr/bin/$program" --version)
  [ "${said%%$'\n'*}" = "$program ${version%-*}" ] || fail "the packaged $program says: $said"
  said=$("$root/usr/bin/$program" --help)
  [[ $said == "usage: $program "* ]] || fail "the packaged $program gives no help: $said"
done
gzip -t "$root/usr/share/man/man1/o3_avk.1.gz"
site=$root/usr/lib/python3/dist-packages
if $module; then
  imports "$site" || fail "the packaged o3avk module does not import"
  [ -d "$site/o3avk/__pycache__" ] || fail "no bytecode written beside the module"
fi
"${in_root[@]}" --remove o3-avk > "$scratch/dpkg.txt" 2>&1 || fail "dpkg --remove: $(cat "$scratch/dpkg.txt")"
left=$(cd "$root" && find . -mindepth 1 ! -path './var*')
[ -z "$left" ] || fail "the removal left: $left"
! imports "$site" 2>/dev/null || fail "o3avk still imports after the removal"
