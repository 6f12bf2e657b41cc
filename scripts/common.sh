# Shared by the scripts: configure and build one build folder.
# Usage: [VM_TARGET=<target>] vm_build <folder> [cmake options...]
# (VM_TARGET: only that target and what it needs)
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

vm_jobs() {
  nproc 2>/dev/null || echo 2
}

# Warnings are errors here (a caller may still pass -DVM_WERROR=OFF).
vm_build() {
  local dir="$top/$1"; shift
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S "$top" -B "$dir" -G Ninja -DVM_WERROR=ON "$@" >/dev/null
  else
    cmake "$dir" -DVM_WERROR=ON "$@" >/dev/null
  fi
  cmake --build "$dir" -j "$(vm_jobs)" ${VM_TARGET:+--target "$VM_TARGET"}
}

# A settings file that selects the demo amplifier, made when missing.
# Usage: vm_demo_settings <file>
vm_demo_settings() {
  [[ -f "$1" ]] && return 0
  mkdir -p "$(dirname "$1")"
  (umask 077
   printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
     '[HKEY_CURRENT_USER\Software\Tarvik\Velmora 6\Velmora]' '"DriverNumber"=dword:0000008c' > "$1")
}
