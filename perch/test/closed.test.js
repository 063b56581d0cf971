'use strict';
// A host calls setBounds from asynchronous code, so the window whose handle
// it passes may have been closed in between. Such a call fails as a call for
// a view in no window does, and changes nothing. The simulation frees a
// closed window's views onto unreadable pages: a call that touched the stale
// handle would crash this process, as it would crash the host's.
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  perch, sim, singleScreen, newWindow, assertThrowsExactly, LIVE_MESSAGE,
} = require('./helpers');

test('a window closed between two calls: the second is refused, other windows are untouched', () => {
  singleScreen(25);
  const before = newWindow();
  const { window, view } = newWindow();
  const inside = sim.createView(sim.createView(window));
  const after = newWindow();
  assert.equal(perch.setBounds(view, 100, 0, 300, 40), 0);
  assert.equal(perch.setBounds(inside, 100, 0, 300, 40), 0);

  sim.closeWindow(window);
  assert.equal(sim.isLive(view), false);
  assert.equal(sim.isLive(inside), false);
  const others = [before, after].map((w) => sim.windowState(w.window));
  for (const handle of [view, inside]) {
    for (const flag of [true, false]) {
      assertThrowsExactly(() => perch.setBounds(handle, 100, 0, 300, 40, flag), Error, LIVE_MESSAGE);
    }
  }
  assert.deepEqual([before, after].map((w) => sim.windowState(w.window)), others);

  // Windows listed before and after the closed one are still found.
  assert.equal(perch.setBounds(before.view, 10, 0, 300, 40), 0);
  assert.equal(perch.setBounds(after.view, 20, 0, 300, 40, false), 25);
});

test('a view anywhere inside a content view names its window', () => {
  singleScreen(0);
  const { window } = newWindow();
  const outer = sim.createView(window);
  const deep = sim.createView(sim.createView(outer));
  assert.equal(perch.setBounds(deep, 100, 50, 300, 40, false), 50);
  assert.deepEqual(sim.windowState(window).frame, { x: 100, y: 510, width: 300, height: 40 });
  assert.equal(perch.setBounds(outer, 100, 60, 300, 40, false), 60);
  assert.equal(sim.references(deep), 0);
  assert.equal(sim.references(outer), 0);
});
