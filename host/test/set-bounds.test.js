'use strict';
// setBounds is perch's own: loaded through the perch package, here pointed at
// the built module, and driven over the simulated window system.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { requiredPath } = require('./helpers');

// The perch package loads build/bin/perch.node; the test uses the module
// built for this run instead.
const perchIndex = require.resolve(path.join(__dirname, '..', '..', 'perch'));
const perch = require(requiredPath('PERCH_MODULE'));
require.cache[perchIndex] = { id: perchIndex, filename: perchIndex, loaded: true, exports: perch };
const sim = require(requiredPath('PERCH_SIM_MODULE'));
const { setBounds } = require('..');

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
