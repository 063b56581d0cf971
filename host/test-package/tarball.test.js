'use strict';
// The packed tarball as npm hands it out: its exact file list and modes, the
// Mac files universal with both slices, the Linux programs ELF for this
// machine, the signing material, and a manifest with no dependencies. The
// tar and Mach-O headers are read here, not by the tools that wrote them.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const tarball = process.env.PACKAGE_TARBALL;
const withMac = process.env.PACKAGE_MAC === '1';
if (!tarball) throw new Error('PACKAGE_TARBALL must name the packed tarball (scripts/test-package sets it)');

// { path: { mode, type, data } } of every entry of a gzipped ustar archive.
function readTarball(file) {
  const bytes = zlib.gunzipSync(fs.readFileSync(file));
  const entries = {};
  const text = (start, length, at) => bytes.subarray(at + start, at + start + length).toString('utf8').replace(/\0.*$/s, '');
  let at = 0;
  while (at + 512 <= bytes.length && bytes[at] !== 0) {
    const name = text(0, 100, at);
    const prefix = text(345, 155, at);
    const mode = parseInt(text(100, 8, at), 8);
    const size = parseInt(text(124, 12, at), 8);
    const type = text(156, 1, at) || '0';
    const full = prefix ? `${prefix}/${name}` : name;
    entries[full] = { mode, type, data: bytes.subarray(at + 512, at + 512 + size) };
    at += 512 + Math.ceil(size / 512) * 512;
  }
  return entries;
}

const entries = readTarball(tarball);
const MAC = 'package/prebuilds/darwin-x64+arm64/';
const LINUX = 'package/prebuilds/linux-x64/';
const PROGRAM = 0o755;
const FILE = 0o644;

test('the tarball holds exactly the package, with the run bits on the programs', () => {
  const expected = {
    'package/package.json': FILE,
    'package/README.md': FILE,
    'package/CHANGELOG.md': FILE,
    'package/index.js': FILE,
    'package/index.d.ts': FILE,
    // Every file of the package's lib/, whichever they are.
    ...Object.fromEntries(fs.readdirSync(path.join(__dirname, '..', 'lib')).map((name) => [`package/lib/${name}`, FILE])),
    'package/prebuilds/manifest.json': FILE,
    'package/signing/identifiers.json': FILE,
    'package/signing/linkstamp.entitlements': FILE,
    'package/signing/nudger.entitlements': FILE,
    [`${LINUX}linkstamp`]: PROGRAM,
    [`${LINUX}nudger`]: PROGRAM,
  };
  if (withMac) {
    Object.assign(expected, { [`${MAC}linkstamp`]: PROGRAM, [`${MAC}nudger`]: PROGRAM, [`${MAC}perch.node`]: FILE });
  }
  const actual = Object.fromEntries(Object.entries(entries)
    .filter(([, entry]) => entry.type === '0')
    .map(([name, entry]) => [name, entry.mode & 0o777]));
  assert.deepEqual(actual, expected);
  // Regular files only: no links, devices or anything else.
  assert.deepEqual(Object.values(entries).filter((entry) => !['0', '5'].includes(entry.type)), []);
});

const CPU_X86_64 = 0x01000007;
const CPU_ARM64 = 0x0100000c;
const MH_EXECUTE = 2;
const MH_BUNDLE = 8;

// The slices of a universal Mach-O file: [{ cputype, filetype }].
function slices(data) {
  assert.equal(data.readUInt32BE(0), 0xcafebabe, 'not a universal Mach-O file');
  const result = [];
  for (let i = 0; i < data.readUInt32BE(4); i++) {
    const cputype = data.readUInt32BE(8 + i * 20);
    const offset = data.readUInt32BE(8 + i * 20 + 8);
    assert.equal(data.readUInt32LE(offset), 0xfeedfacf, 'a slice that is no 64-bit Mach-O');
    assert.equal(data.readUInt32LE(offset + 4), cputype, "a slice whose header names another CPU");
    result.push({ cputype, filetype: data.readUInt32LE(offset + 12) });
  }
  return result.sort((a, b) => a.cputype - b.cputype);
}

test('the Mac files are universal, with an x86-64 and an arm64 slice each', { skip: !withMac && 'no Mac files packed' },
  () => {
    for (const [name, filetype] of [['linkstamp', MH_EXECUTE], ['nudger', MH_EXECUTE], ['perch.node', MH_BUNDLE]]) {
      assert.deepEqual(slices(entries[MAC + name].data),
        [{ cputype: CPU_X86_64, filetype }, { cputype: CPU_ARM64, filetype }], name);
    }
  });

test('the Linux programs are x86-64 ELF executables', () => {
  for (const name of ['linkstamp', 'nudger']) {
    const data = entries[LINUX + name].data;
    assert.deepEqual([...data.subarray(0, 5)], [0x7f, 0x45, 0x4c, 0x46, 2], name);
    assert.equal(data.readUInt16LE(18), 62, name);
  }
});

// The keys of a property list of true values.
function trueKeys(data) {
  const text = data.toString('utf8');
  const keys = [...text.matchAll(/<key>([^<]*)<\/key>\s*<true\/>/g)].map((match) => match[1]);
  assert.equal(keys.length, [...text.matchAll(/<key>/g)].length, 'an entitlement that is not true');
  return keys.sort();
}

test('signing/ holds the entitlements and identifiers a host re-signs with', () => {
  const runtime = ['com.apple.security.cs.allow-jit', 'com.apple.security.cs.disable-library-validation'];
  assert.deepEqual(trueKeys(entries['package/signing/linkstamp.entitlements'].data),
    [...runtime, 'com.apple.security.personal-information.calendars']);
  assert.deepEqual(trueKeys(entries['package/signing/nudger.entitlements'].data), runtime);
  assert.deepEqual(JSON.parse(entries['package/signing/identifiers.json'].data),
    { linkstamp: 'com.tidewell.linkstamp', nudger: 'com.tidewell.nudger' });
});

test('the manifest is published, versioned and has no dependencies', () => {
  const manifest = JSON.parse(entries['package/package.json'].data);
  const source = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));
  assert.equal(manifest.name, 'tidewell-host');
  assert.equal(manifest.version, source.version);
  assert.match(manifest.version, /^\d+\.\d+\.\d+$/);
  for (const key of ['private', 'dependencies', 'devDependencies', 'scripts']) {
    assert.equal(manifest[key], undefined, key);
  }
  assert.ok(entries['package/CHANGELOG.md'].data.toString('utf8').includes(`## ${manifest.version}\n`),
    'CHANGELOG.md has no entry for this version');
});

test("the prebuilds' manifest names the version and each prebuilt file's SHA-256", () => {
  const manifest = JSON.parse(entries['package/prebuilds/manifest.json'].data);
  assert.equal(manifest.version, JSON.parse(entries['package/package.json'].data).version);
  const prebuilt = Object.keys(entries)
    .filter((name) => name.startsWith('package/prebuilds/') && name !== 'package/prebuilds/manifest.json'
      && entries[name].type === '0')
    .sort();
  assert.deepEqual(Object.keys(manifest.files).map((name) => `package/prebuilds/${name}`).sort(), prebuilt);
  for (const name of prebuilt) {
    const listed = manifest.files[name.slice('package/prebuilds/'.length)];
    assert.equal(listed.sha256, crypto.createHash('sha256').update(entries[name].data).digest('hex'), name);
    // A Mac file also by its sections, which a host's re-signing leaves alone.
    assert.equal(typeof listed.sectionsSha256, name.startsWith(MAC) ? 'string' : 'undefined', name);
  }
});
