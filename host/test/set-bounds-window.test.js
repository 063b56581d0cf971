'use strict';
// setBounds takes the window itself (anything with getNativeWindowHandle()
// and isDestroyed(), as Electron's BrowserWindow has): a window closed
// between two calls is refused as a missing window, and its stale handle is
// never read, so it cannot name a newer window.
const test = require('node:test');
const assert = require('node:assert/strict');
const { loadPerch } = require('..');
const { requiredPath } = require('./helpers');

const sim = require(requiredPath('PERCH_SIM_MODULE'));
const { setBounds } = loadPerch(requiredPath('PERCH_MODULE'));
const NO_WINDOW = 'Window placement requires a live window on the main thread';

let serial = 0;
// A window of the simulation and a window-like object over it that counts
// how often its handle is read.
function newWindow() {
  const className = `HostWindowObject${process.pid}_${++serial}`;
  sim.defineClass(className, null);
  const native = sim.createWindow(className, { x: 10, y: 10, width: 50, height: 50 }, 0);
  const view = sim.createView(native);
  const window = {
    destroyed: false,
    handleReads: 0,
    isDestroyed() {
      return this.destroyed;
    },
    getNativeWindowHandle() {
      this.handleReads += 1;
      return view;
    },
  };
  return { native, view, window };
}

test('a window object places its window as its handle does', () => {
  sim.setScreens([{ x: 0, y: 0, width: 800, height: 600, strip: 25 }]);
  const { native, window } = newWindow();
  assert.equal(setBounds(window, 100, 0, 300, 40), 0);
  assert.equal(setBounds(window, 120, 0, 300, 40, false), 25);
  assert.deepEqual(sim.windowState(native).frame.width, 300);
  assert.equal(window.handleReads, 2);
});

test('a window destroyed between two calls: the second throws the missing-window Error and moves nothing', () => {
  sim.setScreens([{ x: 0, y: 0, width: 800, height: 600, strip: 25 }]);
  const closing = newWindow();
  const other = newWindow();
  assert.equal(setBounds(closing.window, 100, 0, 300, 40), 0);
  sim.closeWindow(closing.native);
  closing.window.destroyed = true;
  const otherBefore = sim.windowState(other.native);
  for (const island of [true, false]) {
    assert.throws(() => setBounds(closing.window, 10, 0, 200, 30, island), (error) => {
      assert.equal(error.constructor, Error);
      assert.equal(error.message, NO_WINDOW);
      return true;
    });
  }
  assert.equal(closing.window.handleReads, 1, 'the handle of a destroyed window is never read');
  assert.deepEqual(sim.windowState(other.native), otherBefore);
});

test('objects that are not windows go to perch as they are', () => {
  for (const target of [{ getNativeWindowHandle: () => Buffer.alloc(8) }, { isDestroyed: () => false }, null]) {
    assert.throws(() => setBounds(target, 0, 0, 10, 10), TypeError);
  }
});
