'use strict';
// Whether a file may be started as a program. A file the kernel cannot run
// (ENOEXEC) is handed by the C library's execvp to /bin/sh, so a damaged or
// replaced program would run as a shell script: it is refused before any
// spawn. A program of this platform's format passes, and so does a script
// that names its interpreter (`#!`), which the kernel runs itself and never
// hands to the fallback. Each file is looked at once per process.
const fs = require('node:fs');
const path = require('node:path');

const ELF = Buffer.from([0x7f, 0x45, 0x4c, 0x46]);
// Mach-O as it lies on disk: thin files little-endian (32 and 64 bit),
// universal files big-endian.
const MACH_O = [[0xce, 0xfa, 0xed, 0xfe], [0xcf, 0xfa, 0xed, 0xfe], [0xca, 0xfe, 0xba, 0xbe], [0xca, 0xfe, 0xba, 0xbf]]
  .map((bytes) => Buffer.from(bytes));
const SCRIPT = Buffer.from('#!');

const FORMATS = {
  linux: { names: 'an ELF program', magics: [ELF] },
  darwin: { names: 'a Mach-O program', magics: MACH_O },
};

function formatsOf(platform) {
  return FORMATS[platform] ?? { names: 'an ELF or Mach-O program', magics: [ELF, ...MACH_O] };
}

// The file's first bytes, or null when it cannot be read (the spawn then
// reports why, as the system says it).
function head(file) {
  let fd;
  try {
    fd = fs.openSync(file, 'r');
    const bytes = Buffer.alloc(4);
    return bytes.subarray(0, fs.readSync(fd, bytes, 0, 4, 0));
  } catch {
    return null;
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

function describe(bytes) {
  if (bytes.length === 0) return 'it is empty';
  return `it begins with the bytes ${[...bytes].map((b) => b.toString(16).padStart(2, '0')).join(' ')}`;
}

const verdicts = new Map();

// Null when `file` may be started, else why not; `platform` stands in for
// the process's in tests.
function refusalOf(file, platform = process.platform) {
  const key = `${platform}\0${file}`;
  if (verdicts.has(key)) return verdicts.get(key);
  const bytes = head(file);
  if (bytes === null) return null;
  const { names, magics } = formatsOf(platform);
  const fits = [...magics, SCRIPT].some((magic) => bytes.length >= magic.length
    && bytes.subarray(0, magic.length).equals(magic));
  const verdict = fits ? null : `${path.basename(file)} is not ${names} or a script naming its interpreter: ${describe(bytes)}`;
  verdicts.set(key, verdict);
  return verdict;
}

// A file that is no program is refused as the system refuses one it cannot
// run, so that the host sees one kind of failure for both.
function notAProgram(why) {
  const cause = new Error(why);
  cause.code = 'ENOEXEC';
  return cause;
}

module.exports = { refusalOf, notAProgram };
