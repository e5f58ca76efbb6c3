# SPDX-License-Identifier: BSD-3-Clause
# The programs of programs.txt, for the scripts that source this file.
#   program_names [minimal|netcdf]   their names, in the list's order
#   program_path BUILD NAME          the program in the build tree BUILD
#   program_folders BUILD [minimal]  the folders of BUILD that hold them, once each
programs_file=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/programs.txt
program_names() { awk -v only="${1:-}" '!/^#/ && NF && (only == "" || $3 == only) { print $1 }' "$programs_file"; }
program_path() { awk -v build="$1" -v name="$2" '!/^#/ && $1 == name { print build "/" $2 "/" $1 }' "$programs_file"; }
program_folders() {
  awk -v build="$1" -v only="${2:-}" '!/^#/ && NF && (only == "" || $3 == only) && !seen[$2]++ { print build "/" $2 }' \
    "$programs_file"
}
