'use strict';
// Where the helpers are: a host's own binDir or perch file, else the
// package's prebuilds/ for this platform and architecture, else (in a source
// checkout only) the project's build/bin.
const fs = require('node:fs');
const path = require('node:path');

// Whether `file` is a regular file on disk. Inside Electron the fs module
// shows an archive as a directory, so the archive is asked for through
// Electron's original-fs, which sees the file it is.
function isFileOnDisk(file) {
  let realFs = fs;
  if (process.versions.electron) {
    try {
      realFs = require('original-fs');
    } catch {
      // No original-fs in this kind of process: fs is all there is.
    }
  }
  try {
    return realFs.statSync(file).isFile();
  } catch {
    return false;
  }
}

// A path inside an Electron archive (`…/app.asar/…`) maps to the directory
// that packagers unpack native files into (`…/app.asar.unpacked/…`): no
// program can be started and no module loaded from inside the archive. A
// segment counts as the archive only when it is a file: a project folder
// that happens to be named `notes.asar` is a folder like any other.
function unpackedPath(file, isFile = isFileOnDisk) {
  for (const match of file.matchAll(/(^|[\\/])([^\\/]+\.asar)(?=[\\/]|$)/g)) {
    const end = match.index + match[0].length;
    if (isFile(file.slice(0, end))) return `${file.slice(0, end)}.unpacked${file.slice(end)}`;
  }
  return file;
}

const PACKAGE_ROOT = unpackedPath(path.join(__dirname, '..'));

// The package's build registration is never packed, so it marks a checkout
// of the project's sources, whose build puts every deliverable in build/bin.
function sourceBuildDir(root) {
  return fs.existsSync(path.join(root, 'CMakeLists.txt')) ? path.join(root, '..', 'build', 'bin') : null;
}

// The prebuilds/ directories that serve this platform and architecture, by
// the rule that node-gyp-build reads: `<platform>-<arch>[+<arch>…]`, the ones
// naming fewer architectures first (a thin build over a universal one).
function prebuildDirs(root, platform, arch) {
  const base = path.join(root, 'prebuilds');
  let names;
  try {
    names = fs.readdirSync(base);
  } catch {
    return [];
  }
  return names
    .map((name) => {
      const [os, archs = ''] = name.split('-');
      return { name, os, archs: archs.split('+') };
    })
    .filter((tuple) => tuple.os === platform && tuple.archs.includes(arch))
    .sort((a, b) => a.archs.length - b.archs.length || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
    .map((tuple) => path.join(base, tuple.name));
}

// Where the package looks, in order, when the host names no place; `where`
// stands in for this package and process in tests.
function defaultDirs(where = {}) {
  const { root = PACKAGE_ROOT, platform = process.platform, arch = process.arch } = where;
  const dirs = prebuildDirs(root, platform, arch);
  const build = sourceBuildDir(root);
  if (build !== null) dirs.push(build);
  // Where nothing serves this platform, the place it would be is named, so
  // that starting a program there fails as a missing file.
  if (dirs.length === 0) dirs.push(path.join(root, 'prebuilds', `${platform}-${arch}`));
  return dirs;
}

// A host's own path, resolved against the working directory, so that a
// program is always started by an absolute path and never looked up on PATH.
function hostPath(value, name) {
  if (typeof value !== 'string') throw new TypeError(`${name} must be a string`);
  if (value === '') throw new RangeError(`${name} must name a directory or file, not be empty`);
  return path.resolve(value);
}

// The absolute path of program `name`: in the host's binDir when given,
// else in the first default directory that holds it, else in the first
// default directory (where starting it fails as missing).
function programFile(name, binDir, where) {
  if (binDir !== undefined) return path.join(hostPath(binDir, 'binDir'), name);
  const dirs = defaultDirs(where);
  return dirs.map((dir) => path.join(dir, name)).find((file) => fs.existsSync(file)) ?? path.join(dirs[0], name);
}

// The perch module in the default places, or null where there is none.
function perchFile(where) {
  for (const dir of defaultDirs(where)) {
    const file = path.join(dir, 'perch.node');
    if (fs.existsSync(file)) return file;
  }
  return null;
}

module.exports = { unpackedPath, isFileOnDisk, defaultDirs, hostPath, programFile, perchFile, PACKAGE_ROOT };
