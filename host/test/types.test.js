'use strict';
// index.d.ts, checked by the TypeScript compiler from the package's dev
// dependencies against a typed host (test/usage.ts).
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');

test('tsc accepts the typed usage and refuses what it must refuse', () => {
  const tsc = path.join(root, 'node_modules', 'typescript', 'bin', 'tsc');
  assert.ok(fs.existsSync(tsc), 'typescript is missing: run npm ci --prefix host (scripts/install-deps does)');
  const result = spawnSync(process.execPath, [tsc, '-p', path.join(root, 'tsconfig.json')],
    { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stdout + result.stderr);
});
