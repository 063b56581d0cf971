#!/usr/bin/env python3
"""What scripts/pack needs to know about the files it packs:
  macho-archs FILE      the architectures of a Mach-O file, thin or universal
  elf-arch FILE         the Node name (x64, arm64) of an ELF file's machine
  plist-string FILE KEY a string value of a property list
  entitlements FILE     the keys of an entitlements file, each of which must be true
Exits 1 with a message when the file is not of that kind."""
import plistlib
import struct
import sys

CPU_TYPES = {0x01000007: "x86_64", 0x0100000C: "arm64"}
ELF_MACHINES = {62: "x64", 183: "arm64"}


def fail(message):
    sys.exit(f"pack-inspect: {message}")


def macho_archs(path):
    with open(path, "rb") as f:
        head = f.read(8)
        if len(head) < 8:
            fail(f"{path}: too short for Mach-O")
        magic, count = struct.unpack(">II", head)
        if magic == 0xCAFEBABE:
            archs = []
            for _ in range(count):
                cputype, _sub, offset, _size, _align = struct.unpack(">iiIII", f.read(20))
                archs.append(CPU_TYPES.get(cputype & 0xFFFFFFFF, hex(cputype & 0xFFFFFFFF)))
            return archs
        (thin,) = struct.unpack("<I", head[:4])
        if thin == 0xFEEDFACF:
            (cputype,) = struct.unpack("<I", head[4:8])
            return [CPU_TYPES.get(cputype, hex(cputype))]
    fail(f"{path}: not a Mach-O file")


def elf_arch(path):
    with open(path, "rb") as f:
        head = f.read(20)
    if len(head) < 20 or head[:4] != b"\x7fELF":
        fail(f"{path}: not an ELF file")
    order = "<" if head[5] == 1 else ">"
    (machine,) = struct.unpack(order + "H", head[18:20])
    if machine not in ELF_MACHINES:
        fail(f"{path}: ELF machine {machine} has no Node name here")
    return ELF_MACHINES[machine]


def load_plist(path):
    try:
        with open(path, "rb") as f:
            return plistlib.load(f)
    except (OSError, plistlib.InvalidFileException, ValueError) as error:
        fail(f"{path}: not a property list ({error})")


def main(argv):
    if len(argv) >= 2 and argv[0] == "macho-archs":
        print(" ".join(macho_archs(argv[1])))
    elif len(argv) >= 2 and argv[0] == "elf-arch":
        print(elf_arch(argv[1]))
    elif len(argv) >= 3 and argv[0] == "plist-string":
        value = load_plist(argv[1]).get(argv[2])
        if not isinstance(value, str) or not value:
            fail(f"{argv[1]}: no string {argv[2]}")
        print(value)
    elif len(argv) >= 2 and argv[0] == "entitlements":
        entitlements = load_plist(argv[1])
        if not isinstance(entitlements, dict) or any(v is not True for v in entitlements.values()):
            fail(f"{argv[1]}: entitlements must be a dictionary of true values")
        print(" ".join(sorted(entitlements)))
    else:
        fail(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
