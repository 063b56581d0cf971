'use strict';
// Whether a file may be started as a program. A file the kernel cannot run
// (ENOEXEC) is handed by the C library's execvp to /bin/sh, so a damaged or
// replaced program, or one built for another machine, would run as a shell
// script: it is refused before any spawn. A program passes only when its
// whole header says it runs here: an ELF executable of this machine's class,
// byte order and architecture on Linux, a Mach-O executable (thin, or a
// universal file with a slice) of this CPU on macOS. A script passes when
// its `#!` line names, by an absolute path, an interpreter that passes in
// turn, as the kernel follows it, at most five scripts deep. An ELF
// program that names an interpreter (PT_INTERP) passes when that is an ELF
// program of this machine too; the kernel loads an interpreter without
// following one it names.
//
// What a file's own header says is kept by the file's identity (device,
// inode, size, modification and change time), taken by one fstat of the
// descriptor the header is read from, so the two always describe the same
// file: an updater's replacement, a real program copied over a broken one,
// or a file rewritten in place with its modification time set back, is
// looked at again, and an unchanged file is read once per process. The
// interpreters it names are looked up again on every call.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { scriptInterpreter, SCRIPT_HEAD } = require('./script-line');

// Each architecture Node runs on, as process.arch names it: its ELF machine
// (e_machine), its width, and where macOS ran on it, its Mach-O CPU type.
const MACHINES = {
  x64: { elf: 62, bits: 64, cpu: 0x01000007, cpuName: 'x86_64' },
  arm64: { elf: 183, bits: 64, cpu: 0x0100000c, cpuName: 'arm64' },
  ia32: { elf: 3, bits: 32, cpu: 7, cpuName: 'i386' },
  arm: { elf: 40, bits: 32, cpu: 12, cpuName: 'arm' },
  ppc: { elf: 20, bits: 32, cpu: 18, cpuName: 'ppc' },
  ppc64: { elf: 21, bits: 64, cpu: 0x01000012, cpuName: 'ppc64' },
  s390: { elf: 22, bits: 32 },
  s390x: { elf: 22, bits: 64 },
  mips: { elf: 8, bits: 32 },
  mipsel: { elf: 8, bits: 32 },
  riscv64: { elf: 243, bits: 64 },
  loong64: { elf: 258, bits: 64 },
};

const ELF_MAGIC = Buffer.from([0x7f, 0x45, 0x4c, 0x46]);
const SCRIPT = Buffer.from('#!');
// e_type: a program (ET_EXEC) or a position-independent one (ET_DYN).
const ELF_TYPES = { 1: 'a relocatable object', 2: null, 3: null, 4: 'a core dump' };
// The ELF header and one program header entry, by class: where a program
// header holds its p_offset and p_filesz.
const ELF_LAYOUT = {
  32: { header: 52, phoff: 28, phentsize: 42, phnum: 44, entry: 32, pOffset: 4, pFilesz: 16 },
  64: { header: 64, phoff: 32, phentsize: 54, phnum: 56, entry: 56, pOffset: 8, pFilesz: 32 },
};
// The kernel loads no program header table larger than this.
const PHDRS_LIMIT = 65536;
const PT_INTERP = 3;
// The longest interpreter path the kernel takes, its NUL included.
const PATH_MAX = 4096;
// The kernel follows a script's interpreter that is a script itself; five
// scripts and then a binary run, a sixth script fails (ELOOP).
const SCRIPT_DEPTH = 5;

const MH_MAGIC = 0xfeedface;
const MH_MAGIC_64 = 0xfeedfacf;
const FAT_MAGIC = 0xcafebabe;
const FAT_MAGIC_64 = 0xcafebabf;
const MH_EXECUTE = 2;
// The Mach-O header's size by width, and a universal table entry's by magic.
const MACH_HEADER = { 32: 28, 64: 32 };
const FAT_ENTRY = { [FAT_MAGIC]: 20, [FAT_MAGIC_64]: 32 };
// The system reads a universal file's table from its first page only.
const FAT_TABLE_LIMIT = 4096;

// What the header is read for: every fixed header and a script's first
// line fit in it.
const HEAD_BYTES = Math.max(64, SCRIPT_HEAD);

const FORMATS = {
  linux: { names: 'an ELF program', elf: true, macho: false },
  darwin: { names: 'a Mach-O program', elf: false, macho: true },
};

function formatsOf(platform) {
  return FORMATS[platform] ?? { names: 'an ELF or Mach-O program', elf: true, macho: true };
}

// Up to `length` bytes of the file at `position`.
function readAt(fd, length, position) {
  const bytes = Buffer.alloc(length);
  return bytes.subarray(0, fs.readSync(fd, bytes, 0, length, position));
}

function describe(bytes) {
  if (bytes.length === 0) return 'it is empty';
  return `it begins with the bytes ${[...bytes.subarray(0, 4)].map((b) => b.toString(16).padStart(2, '0')).join(' ')}`;
}

const endianName = (little) => (little ? 'little-endian' : 'big-endian');

// Null when the ELF header says the file runs on `machine`, else why not.
function elfProblem(bytes, size, machine, endianness) {
  if (bytes.length < 6) return `its ELF header is cut short (${bytes.length} bytes)`;
  const bits = { 1: 32, 2: 64 }[bytes[4]];
  if (bits === undefined) return `its ELF class ${bytes[4]} is neither 32- nor 64-bit`;
  if (bits !== machine.bits) return `it is a ${bits}-bit program, this machine runs ${machine.bits}-bit ones`;
  const little = { 1: true, 2: false }[bytes[5]];
  if (little === undefined) return `its ELF byte order ${bytes[5]} is neither little- nor big-endian`;
  if (little !== (endianness === 'LE')) {
    return `it is ${endianName(little)}, this machine is ${endianName(endianness === 'LE')}`;
  }
  const layout = ELF_LAYOUT[bits];
  if (bytes.length < layout.header) return `its ELF header is cut short (${bytes.length} of ${layout.header} bytes)`;
  const u16 = (at) => (little ? bytes.readUInt16LE(at) : bytes.readUInt16BE(at));
  const u32 = (at) => (little ? bytes.readUInt32LE(at) : bytes.readUInt32BE(at));
  const offset = bits === 64 ? (little ? bytes.readBigUInt64LE(layout.phoff) : bytes.readBigUInt64BE(layout.phoff))
    : BigInt(u32(layout.phoff));
  if (bytes[6] !== 1 || u32(20) !== 1) return 'its ELF version is not 1';
  const type = u16(16);
  if (ELF_TYPES[type] !== null) return `it is ${ELF_TYPES[type] ?? `an ELF file of type ${type}`}, not a program`;
  const elfMachine = u16(18);
  if (elfMachine !== machine.elf) {
    return `it is built for ELF machine ${elfMachine}, this machine (${machine.arch}) is ${machine.elf}`;
  }
  const count = u16(layout.phnum);
  if (u16(layout.phentsize) !== layout.entry || count === 0) return 'it has no program headers the system can read';
  if (count * layout.entry > PHDRS_LIMIT) {
    return `its ${count} program headers are more than the ${PHDRS_LIMIT} bytes the system loads`;
  }
  if (offset + BigInt(count * layout.entry) > size) return 'its program headers lie beyond its end';
  return null;
}

// The interpreter a sound ELF header's program headers name: { path } (a
// Buffer), { problem }, or null when they name none. Only the first
// PT_INTERP counts, as for the kernel.
function elfInterpreter(fd, bytes, size) {
  const bits = bytes[4] === 1 ? 32 : 64;
  const little = bytes[5] === 1;
  const layout = ELF_LAYOUT[bits];
  const u16 = (from, at) => (little ? from.readUInt16LE(at) : from.readUInt16BE(at));
  const word = (from, at) => {
    if (bits === 32) return BigInt(little ? from.readUInt32LE(at) : from.readUInt32BE(at));
    return little ? from.readBigUInt64LE(at) : from.readBigUInt64BE(at);
  };
  const table = readAt(fd, u16(bytes, layout.phnum) * layout.entry, Number(word(bytes, layout.phoff)));
  for (let at = 0; at + layout.entry <= table.length; at += layout.entry) {
    const type = little ? table.readUInt32LE(at) : table.readUInt32BE(at);
    if (type !== PT_INTERP) continue;
    const offset = word(table, at + layout.pOffset);
    const length = word(table, at + layout.pFilesz);
    if (length < 2n || length > BigInt(PATH_MAX)) {
      return { problem: `its interpreter path is ${length} bytes long, the system takes 2 to ${PATH_MAX}` };
    }
    if (offset + length > size) return { problem: 'its interpreter path lies beyond its end' };
    const name = readAt(fd, Number(length), Number(offset));
    if (name[name.length - 1] !== 0) return { problem: 'its interpreter path does not end with a NUL' };
    if (name[0] === 0) return { problem: 'its interpreter path is empty' };
    return { path: Buffer.from(name.subarray(0, name.indexOf(0))) };
  }
  return null;
}

// Null when the thin Mach-O header at `position` is a program for
// `machine`, else why not.
function machHeaderProblem(fd, position, machine, endianness) {
  const bytes = readAt(fd, MACH_HEADER[64], position);
  if (bytes.length < 4) return `its Mach-O header is cut short (${bytes.length} bytes)`;
  const little = [MH_MAGIC, MH_MAGIC_64].includes(bytes.readUInt32LE(0));
  if (!little && ![MH_MAGIC, MH_MAGIC_64].includes(bytes.readUInt32BE(0))) return 'its slice is no Mach-O header';
  // The system runs only headers in its own byte order.
  if (little !== (endianness === 'LE')) {
    return `it is ${endianName(little)}, this machine is ${endianName(endianness === 'LE')}`;
  }
  const u32 = (at) => (little ? bytes.readUInt32LE(at) : bytes.readUInt32BE(at));
  const bits = u32(0) === MH_MAGIC_64 ? 64 : 32;
  if (bytes.length < MACH_HEADER[bits]) {
    return `its Mach-O header is cut short (${bytes.length} of ${MACH_HEADER[bits]} bytes)`;
  }
  const cpu = u32(4);
  if (cpu !== machine.cpu || bits !== machine.bits) {
    return `it is built for CPU type 0x${cpu.toString(16)} (${bits}-bit), this machine (${machine.arch}) runs `
      + (machine.cpu === undefined ? 'no Mach-O programs' : `0x${machine.cpu.toString(16)} (${machine.bits}-bit)`);
  }
  const fileType = u32(12);
  if (fileType !== MH_EXECUTE) return `it is a Mach-O file of type ${fileType}, not a program (${MH_EXECUTE})`;
  return null;
}

// A universal file: its slice for this CPU, which must be a program.
function fatProblem(fd, magic, size, machine, endianness) {
  const head = readAt(fd, 8, 0);
  if (head.length < 8) return `its universal header is cut short (${head.length} bytes)`;
  const count = head.readUInt32BE(4);
  const entry = FAT_ENTRY[magic];
  if (8 + count * entry > size) return `its table of ${count} slices lies beyond its end`;
  if (8 + count * entry > FAT_TABLE_LIMIT) return `its table of ${count} slices is longer than the system reads`;
  const table = readAt(fd, count * entry, 8);
  const cpus = [];
  for (let at = 0; at + entry <= table.length; at += entry) {
    const cpu = table.readUInt32BE(at);
    cpus.push(`0x${cpu.toString(16)}`);
    if (cpu !== machine.cpu) continue;
    const offset = magic === FAT_MAGIC_64 ? table.readBigUInt64BE(at + 8) : BigInt(table.readUInt32BE(at + 8));
    if (offset >= size) return 'its slice for this machine lies beyond its end';
    return machHeaderProblem(fd, Number(offset), machine, endianness);
  }
  return `it holds no slice for this machine (${machine.arch}), only for CPU types ${cpus.join(', ') || 'none'}`;
}

// What the open file `fd` of `size` bytes is: { kind ('script', 'elf',
// 'macho' or null), problem (why it is no program for this machine, or
// null), interpreter (the path it names, or null) }.
function lookOf(fd, size, name, { platform, arch, endianness }) {
  const bytes = readAt(fd, HEAD_BYTES, 0);
  const formats = formatsOf(platform);
  const begins = (magic) => bytes.length >= magic.length && bytes.subarray(0, magic.length).equals(magic);
  const look = (kind, problem, interpreter = null) => ({ kind, problem, interpreter });
  if (begins(SCRIPT)) {
    const line = scriptInterpreter(bytes);
    if (line.problem !== undefined) return look('script', `${name} is a script the system cannot run: ${line.problem}`);
    return look('script', null, line.path);
  }
  const machine = MACHINES[arch] === undefined ? undefined : { arch, ...MACHINES[arch] };
  const unknownMachine = `${name} cannot be judged: this machine's architecture ${arch} is unknown`;
  if (formats.elf && begins(ELF_MAGIC)) {
    if (machine === undefined) return look('elf', unknownMachine);
    const why = (problem) => `${name} is no ELF program for this machine: ${problem}`;
    const problem = elfProblem(bytes, size, machine, endianness);
    if (problem !== null) return look('elf', why(problem));
    const interpreter = elfInterpreter(fd, bytes, size);
    if (interpreter?.problem !== undefined) return look('elf', why(interpreter.problem));
    return look('elf', null, interpreter?.path ?? null);
  }
  if (formats.macho && bytes.length >= 4) {
    const magic = bytes.readUInt32BE(0);
    const thin = [MH_MAGIC, MH_MAGIC_64].some((m) => m === magic || m === bytes.readUInt32LE(0));
    if (thin || magic === FAT_MAGIC || magic === FAT_MAGIC_64) {
      if (machine === undefined) return look('macho', unknownMachine);
      const problem = thin ? machHeaderProblem(fd, 0, machine, endianness)
        : fatProblem(fd, magic, size, machine, endianness);
      return look('macho', problem === null ? null : `${name} is no Mach-O program for this machine: ${problem}`);
    }
  }
  return look(null, `${name} is not ${formats.names} or a script naming its interpreter: ${describe(bytes)}`);
}

const looks = new Map();

const identityOf = (stats) => `${stats.dev}:${stats.ino}:${stats.size}:${stats.mtimeNs}:${stats.ctimeNs}`;

// The look at `file` (a string or a path's bytes) shown as `name`, kept by
// the file's identity; or { absent }, { irregular } or { unreadable } when
// there is no regular file to read.
function lookAt(file, name, machine) {
  const where = `${machine.platform}\0${machine.arch}\0${machine.endianness}\0`;
  let stats;
  try {
    stats = fs.statSync(file, { bigint: true });
  } catch {
    return { absent: true };
  }
  if (!stats.isFile()) return { irregular: true };
  const known = looks.get(`${where}${name}\0${identityOf(stats)}`);
  if (known !== undefined) return known;
  let fd;
  try {
    // Non-blocking, so that a FIFO put in its place meanwhile cannot hold
    // the host up.
    fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
    const opened = fs.fstatSync(fd, { bigint: true });
    if (!opened.isFile()) return { irregular: true };
    const look = lookOf(fd, opened.size, name, machine);
    looks.set(`${where}${name}\0${identityOf(opened)}`, look);
    return look;
  } catch {
    return { unreadable: true };
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

// Why the interpreter `file` names is no program the kernel takes for it,
// or null. `depth` counts the scripts that led to it.
function interpreterProblem(file, interpreter, depth, machine) {
  const shown = interpreter.toString();
  if (interpreter[0] !== 0x2f) {
    // The kernel would take it from the working directory: what runs
    // would not be fixed by the program's path.
    return `its interpreter ${shown} is not named by an absolute path`;
  }
  const look = lookAt(interpreter, shown, machine);
  if (look.absent) return `its interpreter ${shown} does not exist`;
  if (look.irregular) return `its interpreter ${shown} is not a regular file`;
  // One it cannot read may still be one the kernel can run.
  if (look.unreadable) return null;
  if (look.problem !== null) return `its interpreter: ${look.problem}`;
  if (file.kind === 'elf') {
    // Loaded by the ELF loader alone, and its own interpreter never read.
    if (look.kind !== 'elf') return `its interpreter ${shown} is no ELF program`;
    return null;
  }
  if (look.kind === 'script' && depth + 1 >= SCRIPT_DEPTH) {
    return `its interpreter ${shown} is a script, and the system follows scripts only ${SCRIPT_DEPTH} deep`;
  }
  const next = look.interpreter === null ? null : interpreterProblem(look, look.interpreter, depth + 1, machine);
  return next === null ? null : `its interpreter ${shown}: ${next}`;
}

// Null when `file` may be started, else why not. `platform`, `arch` and
// `endianness` stand in for this process's in tests. A file that is not
// there, or not a regular file, or cannot be read, is left to the spawn,
// which reports why as the system says it.
function refusalOf(file, platform = process.platform, arch = process.arch, endianness = os.endianness()) {
  const machine = { platform, arch, endianness };
  const name = path.basename(file);
  const look = lookAt(file, name, machine);
  if (look.absent || look.irregular || look.unreadable) return null;
  if (look.problem !== null) return look.problem;
  if (look.interpreter === null) return null;
  const problem = interpreterProblem(look, look.interpreter, 0, machine);
  if (problem === null) return null;
  return `${name} is ${look.kind === 'script' ? 'a script' : 'an ELF program'} the system cannot run: ${problem}`;
}

// A file that is no program is refused as the system refuses one it cannot
// run, so that the host sees one kind of failure for both.
function notAProgram(why) {
  const cause = new Error(why);
  cause.code = 'ENOEXEC';
  return cause;
}

module.exports = { refusalOf, notAProgram };
