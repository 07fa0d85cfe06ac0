# Sourced by the scripts that run Windows programs: picks the Windows build to run.
# The product is the 32-bit build; on a machine that cannot run 32-bit code at all
# (wine32 cannot start there) the same sources built for x86_64 run under wine64.
#   WINDOWS_BUILD=win32|win64   force a build (for instance to try the 64-bit path here)
# After sourcing: choose_windows_build sets WINDOWS_BUILD and WINDOWS_BUILD_LINE,
# the one line that says which build runs and why.

# Runs a tiny 32-bit Linux program, assembled on the spot: whether this machine can
# run 32-bit code is only known by trying (the kernel or a filter may refuse it).
can_run_32bit() {
  local dir rc
  dir=$(mktemp -d)
  printf '.globl _start\n_start:\n  movl $1, %%eax\n  xorl %%ebx, %%ebx\n  int $0x80\n' >"$dir/t.s"
  if as --32 -o "$dir/t.o" "$dir/t.s" 2>/dev/null && ld -m elf_i386 -o "$dir/t" "$dir/t.o" 2>/dev/null; then
    ("$dir/t"; exit $?) >/dev/null 2>&1
    rc=$?
  else
    rc=1
  fi
  rm -rf "$dir"
  return $rc
}

choose_windows_build() {
  case ${WINDOWS_BUILD:-} in
    win32) WINDOWS_BUILD_LINE="32-bit build under wine32 (chosen by WINDOWS_BUILD=win32)" ;;
    win64) WINDOWS_BUILD_LINE="64-bit build under wine64 (chosen by WINDOWS_BUILD=win64)" ;;
    "")
      if can_run_32bit; then
        WINDOWS_BUILD=win32
        WINDOWS_BUILD_LINE="32-bit build under wine32 (this machine can run 32-bit code)"
      else
        WINDOWS_BUILD=win64
        WINDOWS_BUILD_LINE="64-bit build under wine64 (this machine cannot run 32-bit code)"
      fi ;;
    *) echo "WINDOWS_BUILD must be win32 or win64, not '$WINDOWS_BUILD'" >&2; return 1 ;;
  esac
  export WINDOWS_BUILD WINDOWS_BUILD_LINE
}
