#!/usr/bin/env bash
# Installs the build into a scratch prefix, packages it with cpack -G DEB,
# unpacks the package into a scratch root and runs the programs and imports
# the Python module from there, with the root's own path layout.
#   install_and_package_test.sh BUILD_DIRECTORY
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for program in o3_avk o3_avk_check o3_avk_plot o3_avk_make_inputs o3_avk_to_netcdf; do
  test -x "$scratch/prefix/bin/$program" || { echo "not installed: bin/$program"; exit 1; }
done
for program in o3_avk o3_avk_check o3_avk_plot o3_avk_make_inputs o3_avk_to_netcdf; do
  page="$scratch/prefix/share/man/man1/$program.1.gz"
  gzip -t "$page" || { echo "no man page for $program"; exit 1; }
  # Its SEE ALSO names only programs that are installed.
  for named in $(zcat "$page" | sed -n '/^\.SH SEE ALSO/,$p' | grep -o 'o3_avk[a-z_]*' | sort -u); do
    test -x "$scratch/prefix/bin/$named" || { echo "$program(1) names $named, which is not installed"; exit 1; }
  done
done
test -f "$scratch/prefix/share/doc/o3-avk/README.md" || { echo "no README"; exit 1; }
"$scratch/prefix/bin/o3_avk" --version | grep -q '^o3_avk [0-9]'
# The Python module, when it was built, imports from the site directory under the prefix.
if ls "$build"/python/o3avk/_core*.so >/dev/null 2>&1; then
  site=$(ls -d "$scratch"/prefix/lib/python3*/site-packages)
  (cd "$scratch" && PYTHONPATH=$site /usr/bin/python3 -c 'import o3avk; print("o3avk", o3avk.__version__)') |
    grep -q '^o3avk [0-9]' || { echo "the installed o3avk module does not import"; exit 1; }
fi

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/o3-avk_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libc6' <<< "$depends" || { echo "no dependencies found from the binaries"; exit 1; }
dpkg-deb -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/o3_avk" --version
gzip -t "$scratch/root/usr/share/man/man1/o3_avk.1.gz"
test -f "$scratch/root/usr/share/doc/o3-avk/README.md" || { echo "the doc directory is not named after the package"; exit 1; }
if ls "$build"/python/o3avk/_core*.so >/dev/null 2>&1; then
  grep -q 'python3-numpy' <<< "$depends" || { echo "the package does not depend on python3-numpy: $depends"; exit 1; }
  # Where Debian's python3 looks: dist-packages under the root.
  test -f "$scratch/root/usr/lib/python3/dist-packages/o3avk/__init__.py" ||
    { echo "the module is not in /usr/lib/python3/dist-packages"; exit 1; }
  (cd "$scratch" && PYTHONPATH=$scratch/root/usr/lib/python3/dist-packages /usr/bin/python3 -c \
    'import o3avk, sys; assert o3avk.__file__.startswith(sys.argv[1]), o3avk.__file__; print("o3avk", o3avk.__version__)' \
    "$scratch/root/usr/lib/python3/dist-packages") | grep -q '^o3avk [0-9]' ||
    { echo "the packaged o3avk module does not import"; exit 1; }
fi
