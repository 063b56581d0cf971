'use strict';
// A file that is no program is never started: execvp would hand a file the
// kernel cannot run (ENOEXEC) to /bin/sh. A header passes only when all of
// it says the file runs here; anything else is refused with *_SPAWN_FAILED
// and a detail that says why. Each file is looked at once per process, and
// again when another file takes its place.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const host = require('..');
const { refusalOf } = require('../lib/program-format');
const { requiredPath, tempDir } = require('./helpers');

const REPLY = '{"id":"R1","nativeId":"R1","applied":true,"url":"https://e.com/"}';
const request = { id: 'R1', marker: 'm', url: 'https://e.com/' };

// A bin directory whose linkstamp holds `bytes`, executable.
function binWith(bytes) {
  const dir = tempDir();
  fs.writeFileSync(path.join(dir, 'linkstamp'), bytes, { mode: 0o755 });
  return dir;
}

test('a spoiled program and a text file that prints a reply are refused, never run by a shell', async () => {
  const spoiled = fs.readFileSync(requiredPath('LINKSTAMP'));
  spoiled.write('MZ\0\0', 0, 'latin1');
  const marker = path.join(tempDir(), 'ran');
  for (const [name, bytes, begins] of [
    ['spoiled', spoiled, '4d 5a 00 00'],
    ['text', `touch '${marker}'\nprintf '%s' '${REPLY}'\n`, '74 6f 75 63'],
  ]) {
    const binDir = binWith(bytes);
    await assert.rejects(host.stampLink(request, { binDir }), (error) => {
      assert.equal(error.code, 'LINKSTAMP_SPAWN_FAILED', name);
      assert.equal(error.systemCode, 'ENOEXEC');
      assert.equal(error.detail, `linkstamp is not an ELF program or a script naming its interpreter: it begins with the bytes ${begins}`);
      return true;
    });
    const [linkstamp] = await host.check({ binDir });
    assert.equal(linkstamp.started, false);
    assert.equal(linkstamp.code, 'LINKSTAMP_SPAWN_FAILED');
  }
  assert.equal(fs.existsSync(marker), false, 'the text was never run');
});

// ELF and Mach-O headers written out field by field, as the system's
// headers lay them out (elf.h, mach-o/loader.h, mach-o/fat.h).
// `interp` puts a PT_INTERP first among the program headers, naming those
// bytes (a string gets its NUL), laid after the table; `interpSize` and
// `interpOffset` say other than where they lie.
function elf({ bits = 64, little = true, type = 2, machine = 62, phnum = 1, phentsize, interp, interpSize,
  interpOffset, cut } = {}) {
  const header = bits === 64 ? 64 : 52;
  const entry = bits === 64 ? 56 : 32;
  const name = typeof interp === 'string' ? Buffer.from(`${interp}\0`) : (interp ?? Buffer.alloc(0));
  const bytes = Buffer.alloc(header + entry * phnum + name.length);
  bytes.set([0x7f, 0x45, 0x4c, 0x46, bits === 64 ? 2 : 1, little ? 1 : 2, 1]);
  const u16 = (value, at) => (little ? bytes.writeUInt16LE(value, at) : bytes.writeUInt16BE(value, at));
  const u32 = (value, at) => (little ? bytes.writeUInt32LE(value, at) : bytes.writeUInt32BE(value, at));
  const u64 = (value, at) => (little ? bytes.writeBigUInt64LE(BigInt(value), at)
    : bytes.writeBigUInt64BE(BigInt(value), at));
  u16(type, 16);
  u16(machine, 18);
  u32(1, 20);
  const nameAt = header + entry * phnum;
  if (bits === 64) {
    u64(64, 32);
    u16(64, 52);
    u16(phentsize ?? 56, 54);
    u16(phnum, 56);
  } else {
    u32(52, 28);
    u16(52, 40);
    u16(phentsize ?? 32, 42);
    u16(phnum, 44);
  }
  if (interp !== undefined) {
    // Elf64_Phdr: p_type, p_flags, p_offset, ..., p_filesz at 32;
    // Elf32_Phdr: p_type, p_offset, ..., p_filesz at 16.
    u32(3, header);
    if (bits === 64) {
      u64(interpOffset ?? nameAt, header + 8);
      u64(interpSize ?? name.length, header + 32);
    } else {
      u32(interpOffset ?? nameAt, header + 4);
      u32(interpSize ?? name.length, header + 16);
    }
    name.copy(bytes, nameAt);
  }
  return cut === undefined ? bytes : bytes.subarray(0, cut);
}

// CPU types x86_64 and arm64.
const X86 = 0x01000007;
const ARM = 0x0100000c;

function macho({ bits = 64, little = true, cpu = X86, fileType = 2, cut } = {}) {
  const bytes = Buffer.alloc(bits === 64 ? 32 : 28);
  const u32 = (value, at) => (little ? bytes.writeUInt32LE(value, at) : bytes.writeUInt32BE(value, at));
  u32(bits === 64 ? 0xfeedfacf : 0xfeedface, 0);
  u32(cpu, 4);
  u32(fileType, 12);
  u32(1, 16);
  return cut === undefined ? bytes : bytes.subarray(0, cut);
}

// A universal file: its table (big-endian) and then each slice's bytes;
// `offsets` overrides where the table says a slice lies.
function fat(slices, { wide = false, count = slices.length, offsets = [] } = {}) {
  const entry = wide ? 32 : 20;
  const table = Buffer.alloc(8 + entry * slices.length);
  table.writeUInt32BE(wide ? 0xcafebabf : 0xcafebabe, 0);
  table.writeUInt32BE(count, 4);
  let offset = table.length;
  slices.forEach(({ cpu, bytes }, index) => {
    const at = 8 + index * entry;
    table.writeUInt32BE(cpu, at);
    const where = offsets[index] ?? offset;
    if (wide) {
      table.writeBigUInt64BE(BigInt(where), at + 8);
      table.writeBigUInt64BE(BigInt(bytes.length), at + 16);
    } else {
      table.writeUInt32BE(where, at + 8);
      table.writeUInt32BE(bytes.length, at + 12);
    }
    offset += bytes.length;
  });
  return Buffer.concat([table, ...slices.map(({ bytes }) => bytes)]);
}

const slice = (cpu, fileType = 2) => ({ cpu, bytes: macho({ cpu, fileType }) });
// A script naming `interpreter`, a file of the table's directory by name.
const script = (interpreter) => (at) => Buffer.from(`#!${at(interpreter)}\necho hi\n`);

// Files the table's rows name as interpreters, in the table's directory;
// `chain5` is five scripts deep down to an ELF program, `chain6` six.
const INTERPRETERS = {
  'elf-x64': elf(),
  'elf-x64-pie': elf({ type: 3 }),
  'elf-arm64': elf({ machine: 183 }),
  'elf-object': elf({ type: 1 }),
  'elf-i386': elf({ bits: 32, machine: 3 }),
  'macho-arm64': macho({ cpu: ARM }),
  text: Buffer.from('echo hi\n'),
  'bare-script': Buffer.from('#!\n'),
  'script-x64': script('elf-x64'),
  // An interpreter's own interpreter is never loaded.
  'elf-x64-naming-missing': (at) => elf({ interp: at('missing') }),
  chain1: script('elf-x64'),
  chain2: script('chain1'),
  chain3: script('chain2'),
  chain4: script('chain3'),
  chain5: script('chain4'),
  chain6: script('chain5'),
};
const interp = (name, more = {}) => (at) => elf({ interp: at(name), ...more });
// The file bytes of a `#!` line that are `text`, the table's directory's
// path put where `@` is.
const line = (text) => (at) => Buffer.from(text.replaceAll('@', `${at('')}/`));

// [what, bytes, platform, arch, byte order, passes]
const HEADERS = [
  ['x86-64 executable', elf(), 'linux', 'x64', 'LE', true],
  ['x86-64 position-independent executable', elf({ type: 3 }), 'linux', 'x64', 'LE', true],
  ['AArch64 executable on x86-64', elf({ machine: 183 }), 'linux', 'x64', 'LE', false],
  ['AArch64 executable on AArch64', elf({ machine: 183 }), 'linux', 'arm64', 'LE', true],
  ['x86-64 executable on AArch64', elf(), 'linux', 'arm64', 'LE', false],
  ['32-bit i386 on x86-64', elf({ bits: 32, machine: 3 }), 'linux', 'x64', 'LE', false],
  ['32-bit i386 on i386', elf({ bits: 32, machine: 3 }), 'linux', 'ia32', 'LE', true],
  ['64-bit class with the i386 machine', elf({ machine: 3 }), 'linux', 'ia32', 'LE', false],
  ['big-endian x86-64', elf({ little: false }), 'linux', 'x64', 'LE', false],
  ['big-endian s390x on s390x', elf({ little: false, machine: 22 }), 'linux', 's390x', 'BE', true],
  ['little-endian s390x on s390x', elf({ machine: 22 }), 'linux', 's390x', 'BE', false],
  ['relocatable object (ET_REL)', elf({ type: 1 }), 'linux', 'x64', 'LE', false],
  ['core dump (ET_CORE)', elf({ type: 4 }), 'linux', 'x64', 'LE', false],
  ['no type (ET_NONE)', elf({ type: 0 }), 'linux', 'x64', 'LE', false],
  ['header cut at 40 of 64 bytes', elf({ cut: 40 }), 'linux', 'x64', 'LE', false],
  ['32-bit header cut at 50 of 52 bytes', elf({ bits: 32, machine: 3, cut: 50 }), 'linux', 'ia32', 'LE', false],
  ['the ELF bytes alone', elf({ cut: 4 }), 'linux', 'x64', 'LE', false],
  ['program headers cut off', elf({ cut: 64 }), 'linux', 'x64', 'LE', false],
  ['no program headers', elf({ phnum: 0 }), 'linux', 'x64', 'LE', false],
  // The kernel loads a table of at most 65536 bytes of 56 (or 32) each.
  ['2000 program headers', elf({ phnum: 2000 }), 'linux', 'x64', 'LE', false],
  ['1170 program headers (65520 bytes)', elf({ phnum: 1170 }), 'linux', 'x64', 'LE', true],
  ['1171 program headers (65576 bytes)', elf({ phnum: 1171 }), 'linux', 'x64', 'LE', false],
  ['32-bit, 2048 program headers (65536 bytes)', elf({ bits: 32, machine: 3, phnum: 2048 }),
    'linux', 'ia32', 'LE', true],
  ['32-bit, 2049 program headers', elf({ bits: 32, machine: 3, phnum: 2049 }), 'linux', 'ia32', 'LE', false],
  ['64-bit with 32-byte program headers', elf({ phentsize: 32 }), 'linux', 'x64', 'LE', false],
  ['32-bit with 56-byte program headers', elf({ bits: 32, machine: 3, phentsize: 56 }), 'linux', 'ia32', 'LE', false],

  ['interpreter: an x86-64 program', interp('elf-x64'), 'linux', 'x64', 'LE', true],
  ['interpreter: a position-independent one', interp('elf-x64-pie'), 'linux', 'x64', 'LE', true],
  ['interpreter: 32-bit, an i386 program', (at) => elf({ bits: 32, machine: 3, interp: at('elf-i386') }),
    'linux', 'ia32', 'LE', true],
  ['interpreter naming a missing one of its own', interp('elf-x64-naming-missing'), 'linux', 'x64', 'LE', true],
  ['interpreter path of 1 byte', interp('elf-x64', { interpSize: 1 }), 'linux', 'x64', 'LE', false],
  ['interpreter path of 0 bytes', interp('elf-x64', { interpSize: 0 }), 'linux', 'x64', 'LE', false],
  ['interpreter path of 4096 bytes, NUL-padded', (at) => elf({ interp: Buffer.concat([Buffer.from(at('elf-x64')),
    Buffer.alloc(4096 - at('elf-x64').length)]) }), 'linux', 'x64', 'LE', true],
  ['interpreter path of 4097 bytes', (at) => elf({ interp: Buffer.concat([Buffer.from(at('elf-x64')),
    Buffer.alloc(4097 - at('elf-x64').length)]) }), 'linux', 'x64', 'LE', false],
  ['interpreter path without its NUL', (at) => elf({ interp: Buffer.from(at('elf-x64')) }),
    'linux', 'x64', 'LE', false],
  ['interpreter path with its NUL inside, not at its end', (at) => elf({ interp: Buffer.from(`${at('elf-x64')}\0x`) }),
    'linux', 'x64', 'LE', false],
  ['interpreter path past the end', interp('elf-x64', { interpOffset: 100_000 }), 'linux', 'x64', 'LE', false],
  ['interpreter path running past the end', interp('elf-x64', { interpSize: 200 }), 'linux', 'x64', 'LE', false],
  ['interpreter path empty', elf({ interp: '' }), 'linux', 'x64', 'LE', false],
  ['interpreter missing', interp('missing'), 'linux', 'x64', 'LE', false],
  ['interpreter a directory', interp(''), 'linux', 'x64', 'LE', false],
  ['interpreter a relative path', elf({ interp: 'elf-x64' }), 'linux', 'x64', 'LE', false],
  ['interpreter a script', interp('script-x64'), 'linux', 'x64', 'LE', false],
  ['interpreter a text file', interp('text'), 'linux', 'x64', 'LE', false],
  ['interpreter for AArch64 on x86-64', interp('elf-arm64'), 'linux', 'x64', 'LE', false],
  ['interpreter a relocatable object', interp('elf-object'), 'linux', 'x64', 'LE', false],
  ['x86-64 ELF on macOS', elf(), 'darwin', 'x64', 'LE', false],
  ['x86-64 ELF elsewhere', elf(), 'freebsd', 'x64', 'LE', true],

  ['thin x86_64 on x86-64', macho(), 'darwin', 'x64', 'LE', true],
  ['thin x86_64 on arm64', macho(), 'darwin', 'arm64', 'LE', false],
  ['thin arm64 on arm64', macho({ cpu: ARM }), 'darwin', 'arm64', 'LE', true],
  ['thin arm64 library (MH_DYLIB)', macho({ cpu: ARM, fileType: 6 }), 'darwin', 'arm64', 'LE', false],
  ['thin arm64 bundle (MH_BUNDLE)', macho({ cpu: ARM, fileType: 8 }), 'darwin', 'arm64', 'LE', false],
  ['thin object (MH_OBJECT)', macho({ fileType: 1 }), 'darwin', 'x64', 'LE', false],
  ['thin x86_64, big-endian', macho({ little: false }), 'darwin', 'x64', 'LE', false],
  ['thin 32-bit i386 on x86-64', macho({ bits: 32, cpu: 7 }), 'darwin', 'x64', 'LE', false],
  ['thin 32-bit i386 on i386', macho({ bits: 32, cpu: 7 }), 'darwin', 'ia32', 'LE', true],
  ['thin header cut at 20 bytes', macho({ cut: 20 }), 'darwin', 'x64', 'LE', false],
  ['thin Mach-O on Linux', macho(), 'linux', 'x64', 'LE', false],
  ['thin Mach-O elsewhere', macho(), 'freebsd', 'x64', 'LE', true],
  ['universal x86_64 + arm64 on x86-64', fat([slice(X86), slice(ARM)]), 'darwin', 'x64', 'LE', true],
  ['universal x86_64 + arm64 on arm64', fat([slice(X86), slice(ARM)]), 'darwin', 'arm64', 'LE', true],
  ['universal x86_64 only on arm64', fat([slice(X86)]), 'darwin', 'arm64', 'LE', false],
  ['universal, 64-bit table, arm64', fat([slice(ARM)], { wide: true }), 'darwin', 'arm64', 'LE', true],
  ['universal, 64-bit table, no arm64', fat([slice(X86)], { wide: true }), 'darwin', 'arm64', 'LE', false],
  ['universal with an arm64 library', fat([slice(X86), slice(ARM, 6)]), 'darwin', 'arm64', 'LE', false],
  ['universal with an x86_64 program', fat([slice(X86), slice(ARM, 6)]), 'darwin', 'x64', 'LE', true],
  ['universal, slice past its end', fat([slice(ARM)], { offsets: [4096] }), 'darwin', 'arm64', 'LE', false],
  ['universal, arm64 slice holds x86_64', fat([{ cpu: ARM, bytes: macho() }]), 'darwin', 'arm64', 'LE', false],
  ['universal, table past its end', fat([slice(ARM)], { count: 1_000_000 }), 'darwin', 'arm64', 'LE', false],
  ['universal, table past its first page', Buffer.concat([fat([slice(ARM)], { count: 300 }), Buffer.alloc(8192)]),
    'darwin', 'arm64', 'LE', false],
  // A Java class file begins with the universal magic too.
  ['a Java class file', Buffer.from([0xca, 0xfe, 0xba, 0xbe, 0, 0, 0, 0x34, 0, 0x1d]), 'darwin', 'arm64', 'LE', false],
  ['universal on Linux', fat([slice(X86)]), 'linux', 'x64', 'LE', false],

  ['a script on Linux', script('elf-x64'), 'linux', 'x64', 'LE', true],
  ['a script on macOS', script('macho-arm64'), 'darwin', 'arm64', 'LE', true],
  ['a script on macOS naming an ELF program', script('elf-x64'), 'darwin', 'arm64', 'LE', false],
  ['a script naming an AArch64 program on x86-64', script('elf-arm64'), 'linux', 'x64', 'LE', false],
  ['a script naming a text file', script('text'), 'linux', 'x64', 'LE', false],
  ['a script naming a missing file', script('missing'), 'linux', 'x64', 'LE', false],
  ['a script naming a directory', script(''), 'linux', 'x64', 'LE', false],
  ['a script naming a bare #! script', script('bare-script'), 'linux', 'x64', 'LE', false],
  ['a script naming a program whose interpreter is missing', script('elf-x64-naming-missing'),
    'linux', 'x64', 'LE', false],
  ['five scripts deep', script('chain4'), 'linux', 'x64', 'LE', true],
  ['six scripts deep', script('chain5'), 'linux', 'x64', 'LE', false],
  ['a bare #! line', Buffer.from('#!\necho hi\n'), 'linux', 'x64', 'LE', false],
  ['#! alone', Buffer.from('#!'), 'linux', 'x64', 'LE', false],
  ['#! and blanks', Buffer.from('#! \t \necho hi\n'), 'linux', 'x64', 'LE', false],
  ['#! and a NUL', Buffer.from('#!\0/bin/sh\n'), 'linux', 'x64', 'LE', false],
  ['#! with a relative interpreter', Buffer.from('#!elf-x64\n'), 'linux', 'x64', 'LE', false],
  ['#! with blanks, an argument and trailing blanks', line('#! \t@elf-x64 -x  \t\n'), 'linux', 'x64', 'LE', true],
  ['#! with a CR before its newline', line('#!@elf-x64\r\n'), 'linux', 'x64', 'LE', false],
  ['#! without a newline, the file ending', line('#!@elf-x64'), 'linux', 'x64', 'LE', true],
  ['#! with an argument past the first 256 bytes', line(`#!@elf-x64 ${'a'.repeat(300)}`), 'linux', 'x64', 'LE', true],
  ['#! with a path past the first 256 bytes', line(`#!@${'a/'.repeat(150)}elf-x64\n`), 'linux', 'x64', 'LE', false],
  ['empty', Buffer.alloc(0), 'linux', 'x64', 'LE', false],
  ['text', Buffer.from('echo hi\n'), 'darwin', 'arm64', 'LE', false],
];

test('a header passes only when all of it says the file runs on this machine', () => {
  const dir = tempDir();
  const at = (name) => path.join(dir, name);
  const bytesOf = (bytes) => (typeof bytes === 'function' ? bytes(at) : bytes);
  for (const [name, bytes] of Object.entries(INTERPRETERS)) fs.writeFileSync(at(name), bytesOf(bytes));
  HEADERS.forEach(([what, bytes, platform, arch, order, passes], index) => {
    const file = path.join(dir, `f${index}`);
    fs.writeFileSync(file, bytesOf(bytes));
    const refusal = refusalOf(file, platform, arch, order);
    assert.equal(refusal === null, passes, `${what}: ${refusal}`);
    if (!passes) assert.match(refusal, new RegExp(`^f${index} `), what);
  });
  assert.equal(refusalOf(path.join(dir, 'missing'), 'linux'), null, 'the spawn says why a missing file fails');
});

test('the built programs, and this Node, pass on this machine', () => {
  for (const file of [requiredPath('LINKSTAMP'), requiredPath('NUDGER'), process.execPath]) {
    assert.equal(refusalOf(file), null, file);
  }
});

// An ELF header of the other common machine, then shell text: the C
// library's fallback would run that text as a script.
const foreignMachine = process.arch === 'arm64' ? 62 : 183;

test('a program of another machine is refused, never run by a shell', async () => {
  const marker = path.join(tempDir(), 'ran');
  const binDir = binWith(Buffer.concat([elf({ machine: foreignMachine }),
    Buffer.from(`\ntouch '${marker}'\nprintf '%s' '${REPLY}'\n`)]));
  await assert.rejects(host.stampLink(request, { binDir }), (error) => {
    assert.equal(error.code, 'LINKSTAMP_SPAWN_FAILED');
    assert.equal(error.systemCode, 'ENOEXEC');
    assert.match(error.detail, /^linkstamp is no ELF program for this machine: it is built for ELF machine/);
    return true;
  });
  const [linkstamp] = await host.check({ binDir });
  assert.equal(linkstamp.code, 'LINKSTAMP_SPAWN_FAILED');
  assert.equal(linkstamp.systemCode, 'ENOEXEC');
  assert.equal(fs.existsSync(marker), false, 'the text was never run');
});

// check()'s entry for linkstamp in `binDir`: whether it started, and why not.
async function started(binDir) {
  const [linkstamp] = await host.check({ binDir });
  return linkstamp.started ? 'started' : linkstamp.systemCode;
}

test('a file replaced under a path that was looked at is looked at again', async () => {
  const real = fs.readFileSync(requiredPath('LINKSTAMP'));
  // The real program for another machine, byte for byte the same size.
  const foreign = Buffer.from(real);
  foreign.writeUInt16LE(foreignMachine, 18);
  const binDir = binWith(foreign);
  const file = path.join(binDir, 'linkstamp');
  assert.equal(await started(binDir), 'ENOEXEC');

  // A real program copied over the broken one, in place.
  fs.copyFileSync(requiredPath('LINKSTAMP'), file);
  assert.equal(await started(binDir), 'started', 'broken, then real: copied over it');

  // An updater's replacement: a new file renamed over it.
  const next = path.join(binDir, '.linkstamp.new');
  fs.writeFileSync(next, foreign, { mode: 0o755 });
  fs.renameSync(next, file);
  assert.equal(await started(binDir), 'ENOEXEC', 'real, then broken: renamed over it');

  fs.copyFileSync(requiredPath('LINKSTAMP'), file);
  assert.equal(await started(binDir), 'started');
  // Rewritten in place with as many bytes: only the modification time
  // tells the two apart. Set it apart explicitly, as the file system's
  // clock may not have moved on since the copy.
  const { mtime } = fs.statSync(file);
  fs.writeFileSync(file, foreign);
  fs.utimesSync(file, mtime, new Date(mtime.getTime() + 10_000));
  assert.equal(await started(binDir), 'ENOEXEC', 'real, then broken: written in place');
});

test('each file is read once per process', async (t) => {
  const binDir = binWith(`#!/bin/sh\nprintf '%s' '${REPLY}'\n`);
  const file = path.join(binDir, 'linkstamp');
  const opened = t.mock.method(fs, 'openSync');
  for (let i = 0; i < 3; i++) await host.stampLink(request, { binDir });
  assert.equal(opened.mock.calls.filter((call) => call.arguments[0] === file).length, 1);
});

test('a file rewritten in place with its modification time set back is looked at again', async (t) => {
  const real = fs.readFileSync(requiredPath('LINKSTAMP'));
  const foreign = Buffer.from(real);
  foreign.writeUInt16LE(foreignMachine, 18);
  const binDir = binWith(real);
  const file = path.join(binDir, 'linkstamp');
  // A whole second, which the file system keeps exactly, so that it can be
  // set back to the nanosecond.
  const when = Math.floor(Date.now() / 1000) - 3600;
  fs.utimesSync(file, when, when);
  const before = fs.statSync(file, { bigint: true });
  assert.equal(await started(binDir), 'started');

  fs.writeFileSync(file, foreign);
  fs.utimesSync(file, when, when);
  const after = fs.statSync(file, { bigint: true });
  const same = (stats) => [stats.dev, stats.ino, stats.size, stats.mtimeNs];
  assert.deepEqual(same(after), same(before), 'the same file, size and modification time');
  if (after.ctimeNs === before.ctimeNs) {
    t.skip('this file system kept the change time through a write');
    return;
  }
  assert.equal(await started(binDir), 'ENOEXEC', 'real, then broken: written in place, its time set back');
});
