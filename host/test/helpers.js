'use strict';
// Paths to the built programs come from the test registration, never from a
// fixed build directory; fake programs are written into temporary dirs.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after } = require('node:test');

function requiredPath(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must name a built program or module`);
  return value;
}

function tempDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'host-test-'));
  after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// A bin directory holding one executable node script under `name`; the
// script's own body decides how it misbehaves.
function fakeBin(name, body) {
  const dir = tempDir();
  const file = path.join(dir, name);
  fs.writeFileSync(file, `#!${process.execPath}\n'use strict';\n${body}\n`, { mode: 0o755 });
  return dir;
}

// Resolves once `check()` holds, looking again on every turn of the loop.
async function until(check) {
  while (!check()) await new Promise((resolve) => setTimeout(resolve, 5));
}

module.exports = { requiredPath, tempDir, fakeBin, until };
