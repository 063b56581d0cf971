'use strict';
// Every malformed call raises its own kind and message, and changes nothing.
const test = require('node:test');
const assert = require('node:assert/strict');
const {
  perch, sim, singleScreen, newWindow, associated, assertThrowsExactly,
  HANDLE_MESSAGE, BOUNDS_MESSAGE, LIVE_MESSAGE,
} = require('./helpers');

singleScreen(25);
const target = newWindow({ frame: { x: 10, y: 10, width: 50, height: 50 }, collectionBehavior: 0x104 });
const lone = sim.createView(null);
// Handles of a window the host has closed: they point at freed memory.
const closed = newWindow();
const closedInside = sim.createView(closed.window);
sim.closeWindow(closed.window);
const good = [target.view, 100, 0, 300, 40];

function withArg(index, value) {
  const args = good.slice();
  args[index] = value;
  return args;
}

const cases = [
  ['no arguments', [], TypeError, HANDLE_MESSAGE],
  ['four arguments', good.slice(0, 4), TypeError, HANDLE_MESSAGE],
  ['seven arguments', [...good, true, 0], TypeError, HANDLE_MESSAGE],
  ['a 4-byte buffer', withArg(0, Buffer.alloc(4)), TypeError, HANDLE_MESSAGE],
  ['a 16-byte buffer', withArg(0, Buffer.concat([target.view, target.view])), TypeError, HANDLE_MESSAGE],
  ['a number handle', withArg(0, 12345), TypeError, HANDLE_MESSAGE],
  ['a string handle', withArg(0, 'view'), TypeError, HANDLE_MESSAGE],
  ['a typed array that is no Buffer of 8', withArg(0, new Uint32Array(1)), TypeError, HANDLE_MESSAGE],
  ['a bad handle before bad bounds', [Buffer.alloc(4), NaN, NaN, NaN, NaN], TypeError, HANDLE_MESSAGE],
  ['a digit string as x', withArg(1, '100'), TypeError, BOUNDS_MESSAGE],
  ['bad bounds before a missing window', [lone, 'x', 0, 0, 0], TypeError, BOUNDS_MESSAGE],
  ['zero width', withArg(3, 0), Error, LIVE_MESSAGE],
  ['negative width', withArg(3, -300), Error, LIVE_MESSAGE],
  ['zero height', withArg(4, 0), Error, LIVE_MESSAGE],
  ['negative height', withArg(4, -1), Error, LIVE_MESSAGE],
  ['eight zero bytes', withArg(0, Buffer.alloc(8)), Error, LIVE_MESSAGE],
  ['a view in no window', withArg(0, lone), Error, LIVE_MESSAGE],
  ['the address of a window, not a view', withArg(0, target.window), Error, LIVE_MESSAGE],
  ['eight bytes that name nothing', withArg(0, Buffer.from([1, 2, 3, 4, 5, 6, 7, 8])), Error, LIVE_MESSAGE],
  ['a closed window\'s content view', withArg(0, closed.view), Error, LIVE_MESSAGE],
  ['a view inside a closed window', withArg(0, closedInside), Error, LIVE_MESSAGE],
  ['a closed window\'s view and a zero size', [closed.view, 0, 0, 0, 0], Error, LIVE_MESSAGE],
  ['bad bounds before a closed window', [closed.view, NaN, 0, 300, 40], TypeError, BOUNDS_MESSAGE],
  ['no window and a zero size', [lone, 0, 0, 0, 0], Error, LIVE_MESSAGE],
  // Finite bounds whose screen frame is not: refused as non-finite bounds
  // are, once the window and the thread have been found fit.
  ['a bottom edge that overflows', [target.view, 0, 1e308, 300, 1e308], TypeError, BOUNDS_MESSAGE],
  ['a right edge that overflows', [target.view, 1e308, 0, 1e308, 40], TypeError, BOUNDS_MESSAGE],
  ['no window and a frame that overflows', [lone, 0, 1e308, 300, 1e308], Error, LIVE_MESSAGE],
];
const places = ['x', 'y', 'width', 'height'];
for (const [offset, place] of places.entries()) {
  for (const bad of [NaN, Infinity, -Infinity, undefined, null, {}]) {
    cases.push([`${String(bad)} as ${place}`, withArg(offset + 1, bad), TypeError, BOUNDS_MESSAGE]);
  }
}

for (const [name, args, kind, message] of cases) {
  test(`${name}: ${kind.name} "${message}", nothing changed`, () => {
    const before = sim.windowState(target.window);
    assertThrowsExactly(() => perch.setBounds(...args), kind, message);
    const after = sim.windowState(target.window);
    assert.deepEqual(after, before);
    assert.equal(associated(target.window, 'unsigned'), undefined);
    assert.equal(sim.classState(target.className).ownConstraint, null);
    assert.equal(sim.references(target.view), 0);
  });
}

test('a failed call leaves no reference behind', () => {
  assertThrowsExactly(() => perch.setBounds(lone, 0, 0, 10, 10), Error, LIVE_MESSAGE);
  assert.equal(sim.references(lone), 0);
});
