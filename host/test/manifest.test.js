'use strict';
// The manifest of the prebuilds: written by scripts/pack through
// writeManifest, read by check(). A Mac file is compared by its sections,
// which a host's re-signing leaves alone; any other file by all its bytes.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { writeManifest, readManifest, compare } = require('../lib/manifest');
const { tempDir } = require('./helpers');

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// A 64-bit Mach-O slice as a linker lays it out: a __TEXT segment with one
// __text section at 512, then __LINKEDIT, whose end holds the signature
// that LC_CODE_SIGNATURE points at.
function slice(cputype, code, signature) {
  const codeAt = 512;
  const linkeditAt = codeAt + code.length;
  const linkedit = Buffer.concat([Buffer.from('symbols and fixups'), signature]);
  const bytes = Buffer.alloc(linkeditAt + linkedit.length);
  const commands = 72 + 80 + 72 + 16;
  bytes.writeUInt32LE(0xfeedfacf, 0);
  bytes.writeUInt32LE(cputype, 4);
  bytes.writeUInt32LE(2, 12);
  bytes.writeUInt32LE(3, 16);
  bytes.writeUInt32LE(commands, 20);
  let at = 32;
  const segment = (name, fileoff, filesize, sections) => {
    bytes.writeUInt32LE(0x19, at);
    bytes.writeUInt32LE(72 + 80 * sections, at + 4);
    bytes.write(name, at + 8);
    bytes.writeBigUInt64LE(BigInt(fileoff), at + 40);
    bytes.writeBigUInt64LE(BigInt(filesize), at + 48);
    bytes.writeUInt32LE(sections, at + 64);
    at += 72;
  };
  segment('__TEXT', 0, linkeditAt, 1);
  bytes.write('__text', at);
  bytes.write('__TEXT', at + 16);
  bytes.writeBigUInt64LE(BigInt(code.length), at + 40);
  bytes.writeUInt32LE(codeAt, at + 48);
  at += 80;
  segment('__LINKEDIT', linkeditAt, linkedit.length, 0);
  bytes.writeUInt32LE(0x1d, at);
  bytes.writeUInt32LE(16, at + 4);
  bytes.writeUInt32LE(linkeditAt + linkedit.length - signature.length, at + 8);
  bytes.writeUInt32LE(signature.length, at + 12);
  code.copy(bytes, codeAt);
  linkedit.copy(bytes, linkeditAt);
  return bytes;
}

// A universal file of an x86-64 and an arm64 slice, each at a 4 KiB boundary.
function universal(code, signature) {
  const slices = [slice(0x01000007, code, signature), slice(0x0100000c, code, signature)];
  const header = Buffer.alloc(4096);
  header.writeUInt32BE(0xcafebabe, 0);
  header.writeUInt32BE(2, 4);
  const parts = [header];
  let offset = 4096;
  slices.forEach((bytes, i) => {
    header.writeUInt32BE(i === 0 ? 0x01000007 : 0x0100000c, 8 + i * 20);
    header.writeUInt32BE(offset, 16 + i * 20);
    header.writeUInt32BE(bytes.length, 20 + i * 20);
    const padded = Buffer.alloc(Math.ceil(bytes.length / 4096) * 4096);
    bytes.copy(padded);
    parts.push(padded);
    offset += padded.length;
  });
  return Buffer.concat(parts);
}

const CODE = Buffer.from('the machine code of the program, as built');
const VERSION = '1.1.0';

// A staged package of that version with a Mac and a Linux prebuild.
function stagedPackage() {
  const root = tempDir();
  fs.writeFileSync(path.join(root, 'package.json'), JSON.stringify({ name: 'tidewell-host', version: VERSION }));
  const mac = path.join(root, 'prebuilds', 'darwin-x64+arm64');
  const linux = path.join(root, 'prebuilds', 'linux-x64');
  fs.mkdirSync(mac, { recursive: true });
  fs.mkdirSync(linux, { recursive: true });
  fs.writeFileSync(path.join(mac, 'linkstamp'), universal(CODE, Buffer.from('ad hoc signature')));
  fs.writeFileSync(path.join(linux, 'linkstamp'), Buffer.from('\x7fELF and the rest'));
  writeManifest(root);
  return { root, mac: path.join(mac, 'linkstamp'), linux: path.join(linux, 'linkstamp') };
}

test('the manifest holds the version and the SHA-256 of every prebuild, and of a Mac file its sections', () => {
  const { root, mac, linux } = stagedPackage();
  const manifest = JSON.parse(fs.readFileSync(path.join(root, 'prebuilds', 'manifest.json'), 'utf8'));
  assert.equal(manifest.version, VERSION);
  assert.deepEqual(Object.keys(manifest.files), ['darwin-x64+arm64/linkstamp', 'linux-x64/linkstamp']);
  assert.deepEqual(manifest.files['linux-x64/linkstamp'], { sha256: sha256(fs.readFileSync(linux)) });
  assert.equal(manifest.files['darwin-x64+arm64/linkstamp'].sha256, sha256(fs.readFileSync(mac)));
  assert.match(manifest.files['darwin-x64+arm64/linkstamp'].sectionsSha256, /^[0-9a-f]{64}$/);
  assert.deepEqual(readManifest(root), manifest);
});

test('a Mac file re-signed by the host still matches; one with other code does not', async () => {
  const { root, mac } = stagedPackage();
  const manifest = readManifest(root);
  assert.deepEqual(await compare(mac, manifest, root, VERSION), { status: 'match' });
  // The host's Developer ID signature: longer, other bytes, the sizes in the
  // load commands and the fat header changed with it.
  fs.writeFileSync(mac, universal(CODE, Buffer.from('Developer ID Application: Notes Inc. (ABCDE12345), timestamped')));
  assert.deepEqual(await compare(mac, manifest, root, VERSION), { status: 'match' });
  fs.writeFileSync(mac, universal(Buffer.from('the machine code of another build!!!!!!!!!'), Buffer.from('ad hoc signature')));
  const { status, problem } = await compare(mac, manifest, root, VERSION);
  assert.equal(status, 'mismatch');
  assert.equal(problem, `darwin-x64+arm64/linkstamp is not the file packed with version ${VERSION}`);
});

test('any other file is compared by all its bytes', async () => {
  const { root, linux } = stagedPackage();
  const manifest = readManifest(root);
  assert.deepEqual(await compare(linux, manifest, root, VERSION), { status: 'match' });
  fs.appendFileSync(linux, ' ');
  assert.equal((await compare(linux, manifest, root, VERSION)).status, 'mismatch');
});
