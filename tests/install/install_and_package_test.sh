#!/usr/bin/env bash
# Installs the build into a scratch prefix, packages it with cpack -G DEB,
# unpacks the package into a scratch root and runs the programs from there.
#   install_and_package_test.sh BUILD_DIRECTORY
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for program in o3_avk o3_avk_check o3_avk_plot o3_avk_make_inputs o3_avk_to_netcdf; do
  test -x "$scratch/prefix/bin/$program" || { echo "not installed: bin/$program"; exit 1; }
done
test -f "$scratch/prefix/share/man/man1/o3_avk.1" || { echo "no man page"; exit 1; }
test -f "$scratch/prefix/share/doc/o3_avk/README.md" || { echo "no README"; exit 1; }
"$scratch/prefix/bin/o3_avk" --version | grep -q '^o3_avk [0-9]'
# The Python module, when it was built, imports from the site directory under the prefix.
if ls "$build"/python/o3avk/_core*.so >/dev/null 2>&1; then
  site=$(ls -d "$scratch"/prefix/lib/python3*/site-packages)
  (cd "$scratch" && PYTHONPATH=$site /usr/bin/python3 -c 'import o3avk; print("o3avk", o3avk.__version__)') |
    grep -q '^o3avk [0-9]' || { echo "the installed o3avk module does not import"; exit 1; }
fi

(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/o3-avk_*.deb)
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || { echo "no dependencies found from the binaries"; exit 1; }
dpkg-deb -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/o3_avk" --version
test -f "$scratch/root/usr/share/man/man1/o3_avk.1"
