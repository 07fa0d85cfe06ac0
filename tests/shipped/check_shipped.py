"""Checks the files that ship, as a Windows machine will load them: the 32-bit program
imports only system libraries and ACE32.dll (by number: the five start-up entries),
carries exactly one icon group, PROGRAMA, of six images, and ACE32.dll exports by
number exactly the entries its export list names. Reads the files without Wine,
so scripts/test.sh runs it on every machine, whichever Windows build its tests use.

usage: check_shipped.py BIN_DIR ACE32_DEF
"""
import re
import sys

import pefile

I386 = 0x14C
RT_ICON, RT_GROUP_ICON = 3, 14
STARTUP_ENTRIES = {3, 135, 140, 156, 201}
# Libraries every Windows install has; a MinGW runtime DLL here would mean the static
# runtime was lost and the program would not start on a clean machine.
SYSTEM_LIBRARIES = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll",
    "comctl32.dll", "comdlg32.dll", "ole32.dll", "oleaut32.dll", "msvcrt.dll",
    "version.dll", "shlwapi.dll", "ws2_32.dll", "psapi.dll", "winmm.dll",
}

problems = []


def check(ok, what):
    if not ok:
        problems.append(what)


def load(path):
    pe = pefile.PE(path)
    check(pe.FILE_HEADER.Machine == I386, f"{path}: not a 32-bit (i386) image")
    return pe


def check_program(path):
    pe = load(path)
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode("ascii").lower()
        if dll == "ace32.dll":
            named = [i.name.decode() for i in entry.imports if i.name]
            check(not named, f"{path}: ACE32.dll entries imported by name: {named}")
            numbers = {i.ordinal for i in entry.imports if not i.name}
            check(numbers == STARTUP_ENTRIES,
                  f"{path}: ACE32.dll entries imported {sorted(numbers)}, expected {sorted(STARTUP_ENTRIES)}")
        else:
            check(dll in SYSTEM_LIBRARIES or dll.startswith("api-ms-win-"),
                  f"{path}: imports {dll}, which is neither a system library nor ACE32.dll")

    groups, icons = [], set()
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in resources.entries if resources else []:
        if kind.id == RT_GROUP_ICON:
            groups = kind.directory.entries
        elif kind.id == RT_ICON:
            icons = {e.id for e in kind.directory.entries}
    names = [str(g.name) if g.name else f"#{g.id}" for g in groups]
    check(names == ["PROGRAMA"], f"{path}: icon groups {names}, expected exactly PROGRAMA")
    if names == ["PROGRAMA"]:
        data_entry = groups[0].directory.entries[0].data.struct
        data = pe.get_data(data_entry.OffsetToData, data_entry.Size)
        # GRPICONDIR: reserved (2), type (2, 1 = icon), count (2); then 14-byte entries
        # whose last two bytes are the RT_ICON id.
        count = int.from_bytes(data[4:6], "little")
        check(count == 6, f"{path}: PROGRAMA holds {count} images, expected 6")
        ids = [int.from_bytes(data[6 + 14 * i + 12:6 + 14 * i + 14], "little") for i in range(count)]
        check(set(ids) <= icons, f"{path}: PROGRAMA names images {ids} that are missing")


def check_engine(path, def_path):
    pe = load(path)
    listed = {int(n) for n in re.findall(r"@(\d+)\s+NONAME", open(def_path).read())}
    exports = pe.DIRECTORY_ENTRY_EXPORT.symbols
    named = [e.name.decode() for e in exports if e.name]
    check(not named, f"{path}: entries exported by name: {named}")
    numbers = {e.ordinal for e in exports}
    check(numbers == listed, f"{path}: exports {sorted(numbers ^ listed)} differ from {def_path}")
    check(STARTUP_ENTRIES <= numbers, f"{path}: a start-up entry is not exported")


def main():
    bin_dir, def_path = sys.argv[1], sys.argv[2]
    check_program(f"{bin_dir}/ayudainst.exe")
    check_engine(f"{bin_dir}/ACE32.dll", def_path)
    load(f"{bin_dir}/progdll.dll")
    for p in problems:
        print(p)
    print("shipped files: " + ("ok" if not problems else f"problems: {len(problems)}"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
