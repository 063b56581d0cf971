'use strict';
// setBounds is perch's own, loaded from a file the host names (here the
// module built for this run) and driven over the simulated window system.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { loadPerch, HelperError, HOST_CODES } = require('..');
const { requiredPath, tempDir } = require('./helpers');

const perchModule = requiredPath('PERCH_MODULE');
const sim = require(requiredPath('PERCH_SIM_MODULE'));
const { setBounds } = loadPerch(perchModule);

let serial = 0;
function newView() {
  const className = `HostWindow${process.pid}_${++serial}`;
  sim.defineClass(className, null);
  const window = sim.createWindow(className, { x: 10, y: 10, width: 50, height: 50 }, 0);
  return sim.createView(window);
}

test('places a window, with the island flag on by default and off when asked', () => {
  sim.setScreens([{ x: 0, y: 0, width: 800, height: 600, strip: 25 }]);
  assert.equal(setBounds(newView(), 100, 0, 300, 40), 0);
  assert.equal(setBounds(newView(), 100, 0, 300, 40, true), 0);
  assert.equal(setBounds(newView(), 100, 0, 300, 40, false), 25);
});

test("perch's errors come through unchanged", () => {
  for (const [args, kind, message] of [
    [[], TypeError, 'Expected a native window handle and four coordinates'],
    [[Buffer.alloc(8), 0, 0, 10, 10, true, 0], TypeError, 'Expected a native window handle and four coordinates'],
    [[Buffer.alloc(8), 'x', 0, 10, 10], TypeError, 'Invalid window bounds'],
    [[Buffer.alloc(8), 0, 0, 10, 10], Error, 'Window placement requires a live window on the main thread'],
  ]) {
    assert.throws(() => setBounds(...args), (error) => {
      assert.equal(error.constructor, kind);
      assert.equal(error.message, message);
      return true;
    }, String(args.length));
  }
});

test('a perch file is loaded once, also when named relative to the working directory', (t) => {
  const cwd = process.cwd();
  process.chdir(path.dirname(perchModule));
  t.after(() => process.chdir(cwd));
  assert.equal(loadPerch(path.basename(perchModule)).setBounds, setBounds);
  assert.equal(loadPerch(`./${path.basename(perchModule)}`).setBounds, setBounds);
});

test('no perch file: a HelperError that says setBounds is not available, and nothing is loaded', () => {
  const missing = path.join(tempDir(), 'perch.node');
  assert.throws(() => loadPerch(missing), (error) => {
    assert.equal(error.constructor, HelperError);
    assert.equal(error.code, 'PERCH_NOT_AVAILABLE');
    assert.ok(HOST_CODES.includes(error.code));
    assert.match(error.message, /^setBounds is not available/);
    assert.ok(error.message.includes(missing));
    return true;
  });
  assert.equal(fs.existsSync(missing), false);
  assert.throws(() => loadPerch(''), RangeError);
  assert.throws(() => loadPerch(8), TypeError);
});

test('a file that is no module for this system: PERCH_LOAD_FAILED, a listed code, with the loader\'s words', () => {
  const file = path.join(tempDir(), 'perch.node');
  fs.writeFileSync(file, 'not a module');
  assert.throws(() => loadPerch(file), (error) => {
    assert.equal(error.constructor, HelperError);
    assert.equal(error.code, 'PERCH_LOAD_FAILED');
    assert.ok(HOST_CODES.includes(error.code));
    assert.equal(error.systemCode, 'ERR_DLOPEN_FAILED');
    assert.equal(error.detail, error.cause.message);
    assert.ok(error.message.startsWith(`cannot load ${file}: `), error.message);
    return true;
  });
});

test('a module that loads but exports no setBounds: PERCH_LOAD_FAILED at load, not a TypeError later', () => {
  // The simulated window system's own module is an addon without setBounds.
  const other = requiredPath('PERCH_SIM_MODULE');
  for (let attempt = 0; attempt < 2; attempt++) {
    assert.throws(() => loadPerch(other), (error) => {
      assert.equal(error.constructor, HelperError);
      assert.equal(error.code, 'PERCH_LOAD_FAILED');
      assert.ok(error.message.startsWith(`cannot load ${other}: `), error.message);
      assert.match(error.detail, /exports no setBounds function/);
      return true;
    }, `attempt ${attempt}`);
  }
});
