# Shared by the scripts: configure and build one build folder.
# Usage: vm_build <folder> [cmake options...]
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

vm_jobs() {
  nproc 2>/dev/null || echo 2
}

vm_build() {
  local dir="$top/$1"; shift
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
  else
    cmake "$dir" "$@" >/dev/null
  fi
  cmake --build "$dir" -j "$(vm_jobs)"
}
