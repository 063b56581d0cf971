'use strict';
// A plain Node host runs no run loop, so nothing drains an autorelease pool
// around a call; what the platform autoreleases during setBounds (the list of
// the application's windows, for one) must go with a pool of the call's own,
// or it stays for the life of the process.
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  perch, sim, singleScreen, newWindow, assertThrowsExactly, LIVE_MESSAGE,
} = require('./helpers');

test('nothing a call autoreleases outlives it, whether it places a window or fails', () => {
  singleScreen(25);
  const { view } = newWindow();
  const closed = newWindow();
  sim.closeWindow(closed.window);
  const before = sim.autoreleasedUnpooled();

  assert.equal(perch.setBounds(view, 100, 0, 300, 40), 0);
  assert.equal(perch.setBounds(view, 100, 5, 300, 40, false), 25);
  assertThrowsExactly(() => perch.setBounds(closed.view, 100, 0, 300, 40), Error, LIVE_MESSAGE);
  assertThrowsExactly(() => perch.setBounds(sim.createView(null), 1, 2, 3, 4), Error, LIVE_MESSAGE);

  assert.equal(sim.autoreleasedUnpooled(), before);
});
