'use strict';
// What the built module shows to Node and to the dynamic linker.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { perch, modulePath } = require('./helpers');

test('exports exactly setBounds, a function named setBounds', () => {
  assert.deepEqual(Object.keys(perch), ['setBounds']);
  assert.equal(typeof perch.setBounds, 'function');
  assert.equal(perch.setBounds.name, 'setBounds');
});

test('each load makes a new setBounds on the exports it is given', () => {
  const first = {};
  const second = {};
  process.dlopen({ exports: first }, modulePath);
  process.dlopen({ exports: second }, modulePath);
  assert.equal(typeof first.setBounds, 'function');
  assert.notEqual(first.setBounds, second.setBounds);
});

test('the shared object defines only the two entry points', () => {
  const output = execFileSync(process.env.NM || 'nm', ['-D', '--defined-only', modulePath], {
    encoding: 'utf8',
  });
  const names = output.trim().split('\n').map((line) => line.trim().split(/\s+/).at(-1)).sort();
  assert.deepEqual(names, ['napi_register_module_v1', 'node_api_module_get_api_version_v1']);
});
