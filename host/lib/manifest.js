'use strict';
// The manifest that scripts/pack writes beside the prebuilds: the package's
// version and the SHA-256 of every prebuilt file, so that a host can tell
// that the JavaScript and the programs it runs come from one build.
//   prebuilds/manifest.json:
//   { "version": "1.3.0",
//     "files": { "linux-x64/linkstamp": { "sha256": "<hex>" },
//                "darwin-x64+arm64/linkstamp": { "sha256": "<hex>", "sectionsSha256": "<hex>" } } }
// A Mac app re-signs the Mac files with its own identity, which rewrites
// their signatures and with them the files' bytes; so for a Mach-O file the
// manifest also holds the SHA-256 of its sections (the code and data of
// every slice, which signing never touches), and that is what is compared.
// The manifest lies inside prebuilds/, so that an Electron app unpacks it
// from its archive with them.
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const MANIFEST = 'manifest.json';

const FAT_MAGIC = 0xcafebabe;
const MH_MAGIC_64 = 0xfeedfacf;
const LC_SEGMENT_64 = 0x19;
// Section types whose contents take no room in the file.
const ZEROFILL_TYPES = new Set([0x1, 0xc, 0x12]);

// The slices of a Mach-O file as [{ cputype, start }], or null for a file
// that is no 64-bit Mach-O file, thin or universal.
function machoSlices(bytes) {
  if (bytes.length >= 8 && bytes.readUInt32BE(0) === FAT_MAGIC) {
    const count = bytes.readUInt32BE(4);
    if (8 + count * 20 > bytes.length) return null;
    const slices = [];
    for (let i = 0; i < count; i++) {
      slices.push({ cputype: bytes.readUInt32BE(8 + i * 20), start: bytes.readUInt32BE(16 + i * 20) });
    }
    return slices.every(({ start }) => start + 32 <= bytes.length && bytes.readUInt32LE(start) === MH_MAGIC_64)
      ? slices : null;
  }
  if (bytes.length >= 32 && bytes.readUInt32LE(0) === MH_MAGIC_64) return [{ cputype: bytes.readUInt32LE(4), start: 0 }];
  return null;
}

// Feeds `hash` with the name and contents of every section of the slice at
// `start`, in the order of its load commands.
function hashSections(hash, bytes, start) {
  const commands = bytes.readUInt32LE(start + 16);
  let at = start + 32;
  for (let i = 0; i < commands; i++) {
    const cmd = bytes.readUInt32LE(at);
    const size = bytes.readUInt32LE(at + 4);
    if (cmd === LC_SEGMENT_64) {
      const sections = bytes.readUInt32LE(at + 64);
      for (let j = 0; j < sections; j++) {
        const section = at + 72 + j * 80;
        const length = Number(bytes.readBigUInt64LE(section + 40));
        const offset = bytes.readUInt32LE(section + 48);
        hash.update(bytes.subarray(section, section + 32));
        if (!ZEROFILL_TYPES.has(bytes.readUInt32LE(section + 64) & 0xff)) {
          hash.update(bytes.subarray(start + offset, start + offset + length));
        }
      }
    }
    at += size;
  }
}

// The SHA-256 of a Mach-O file's sections, slice by slice in order of CPU
// type, or undefined for any other file.
function sectionsSha256(bytes) {
  const slices = machoSlices(bytes);
  if (slices === null) return undefined;
  const hash = crypto.createHash('sha256');
  for (const { cputype, start } of [...slices].sort((a, b) => a.cputype - b.cputype)) {
    hash.update(Buffer.from(cputype.toString(16).padStart(8, '0')));
    hashSections(hash, bytes, start);
  }
  return hash.digest('hex');
}

// What the manifest holds of one file.
function digests(bytes) {
  const sha256 = crypto.createHash('sha256').update(bytes).digest('hex');
  const sections = sectionsSha256(bytes);
  return sections === undefined ? { sha256 } : { sha256, sectionsSha256: sections };
}

// Writes the manifest of the staged package at `root`: every file below its
// prebuilds/, by its path there.
function writeManifest(root) {
  const prebuilds = path.join(root, 'prebuilds');
  const { version } = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  const files = {};
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(file);
      else if (entry.name !== MANIFEST || dir !== prebuilds) {
        files[path.relative(prebuilds, file).split(path.sep).join('/')] = digests(fs.readFileSync(file));
      }
    }
  };
  walk(prebuilds);
  fs.writeFileSync(path.join(prebuilds, MANIFEST), `${JSON.stringify({ version, files }, null, 2)}\n`);
}

// The manifest of the package at `root`: null when there is none (a source
// checkout), { problem } when it cannot be read, else { version, files }.
function readManifest(root) {
  const file = path.join(root, 'prebuilds', MANIFEST);
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    if (error.code === 'ENOENT') return null;
    return { problem: `cannot read ${file}: ${error.message}` };
  }
  try {
    const { version, files } = JSON.parse(text);
    if (typeof version === 'string' && files !== null && typeof files === 'object') return { version, files };
  } catch {
    // Reported below, as any other manifest of the wrong shape.
  }
  return { problem: `${file} is not a manifest of version and files` };
}

// How `file` compares with the manifest of the package at `root` whose
// JavaScript is `version`:
//   { status: 'none' }                 nothing to compare with: a file from
//                                      outside prebuilds/
//   { status: 'missing', problem }     a prebuild, but no manifest beside it
//   { status: 'match' }
//   { status: 'mismatch' | 'unlisted', problem }
async function compare(file, manifest, root, version) {
  const relative = path.relative(path.join(root, 'prebuilds'), file);
  if (relative.startsWith('..') || path.isAbsolute(relative)) return { status: 'none' };
  // scripts/pack always writes it: prebuilds without it are not as packed.
  if (manifest === null) return { status: 'missing', problem: `there is no prebuilds/${MANIFEST}` };
  if (manifest.problem) return { status: 'mismatch', problem: manifest.problem };
  if (manifest.version !== version) {
    return { status: 'mismatch', problem: `the prebuilds are of version ${manifest.version}, the package of ${version}` };
  }
  const key = relative.split(path.sep).join('/');
  const expected = manifest.files[key];
  if (expected === null || typeof expected !== 'object') {
    return { status: 'unlisted', problem: `the manifest does not list ${key}` };
  }
  const actual = digests(await fs.promises.readFile(file));
  // A Mach-O file by its sections, which survive re-signing; any other
  // file by all its bytes.
  const kind = expected.sectionsSha256 === undefined ? 'sha256' : 'sectionsSha256';
  if (actual[kind] !== expected[kind]) {
    return { status: 'mismatch', problem: `${key} is not the file packed with version ${version}` };
  }
  return { status: 'match' };
}

module.exports = { MANIFEST, readManifest, writeManifest, compare, digests, sectionsSha256 };

// scripts/pack: node manifest.js STAGED_PACKAGE_DIR
if (require.main === module) writeManifest(process.argv[2]);
