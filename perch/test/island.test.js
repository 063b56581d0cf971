'use strict';
// The island flag: what it does to a window's frame and space behaviour, and
// how the sixth argument sets it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { perch, sim, singleScreen, newWindow, associated } = require('./helpers');

// Asks for a frame in the strip, at a new x each time, so every call moves
// the window and the constraint (or IslandFrame) has its say.
let nextX = 100;
const place = (view, ...flag) => perch.setBounds(view, nextX++, 0, 300, 40, ...flag);

test('the sixth argument: only false turns the flag off', () => {
  singleScreen(25);
  for (const [label, args, flag] of [
    ['five arguments', [], true],
    ['true', [true], true],
    ['false', [false], false],
    ['undefined', [undefined], true],
    ['null', [null], true],
    ['0', [0], true],
    ['a string', ['false'], true],
  ]) {
    const { window, view } = newWindow();
    assert.equal(place(view, ...args), flag ? 0 : 25, label);
    // The flag is held as the space bits saved while it is on.
    assert.equal(associated(window, 'unsigned') !== undefined, flag, label);
  }
});

const flagTable = [
  // [name, starting behaviour, flags, behaviour after each call]
  ['on on off restores 0x104 from 0x110', 0x104, [true, true, false], [0x110, 0x110, 0x104]],
  ['off on off', 0x104, [false, true, false], [0x104, 0x110, 0x104]],
  ['first call with the flag off', 0x10c, [false], [0x10c]],
  ['bits outside the mask are never touched', 0xfffe3, [true, false], [0xffff3, 0xfffe3]],
];

for (const [name, initial, flags, behaviours] of flagTable) {
  test(`space behaviour: ${name}`, () => {
    singleScreen(25);
    const { window, view } = newWindow({ collectionBehavior: initial });
    flags.forEach((flag, i) => {
      assert.equal(place(view, flag), flag ? 0 : 25, `call ${i + 1}`);
      assert.equal(sim.windowState(window).collectionBehavior, behaviours[i], `call ${i + 1}`);
      assert.equal(associated(window, 'unsigned') !== undefined, flag, `call ${i + 1}`);
    });
    // The saved bits are held only while the flag is on.
    assert.equal(associated(window, 'unsigned'), flags.at(-1) ? initial & 0x1c : undefined);
  });
}

test('the saved bits are those from before the first call with the flag on', () => {
  singleScreen(25);
  const { window, view } = newWindow({ collectionBehavior: 0x8 });
  place(view, true);
  assert.equal(associated(window, 'unsigned'), 0x8);
  place(view, true);
  assert.equal(associated(window, 'unsigned'), 0x8);
  place(view, false);
  assert.equal(sim.windowState(window).collectionBehavior, 0x8);
});

test('the first call with the flag off installs the override and keeps the constraint', () => {
  singleScreen(25);
  const { className, window, view } = newWindow({ collectionBehavior: 0x104 });
  assert.equal(place(view, false), 25);
  const cls = sim.classState(className);
  assert.equal(cls.ownConstraint, 'replaced');
  assert.equal(cls.ownTypes, sim.constrainFrameTypes());
  assert.equal(cls.kept, 'platform');
  assert.equal(sim.windowState(window).collectionBehavior, 0x104);
  assert.deepEqual(sim.setFrame(window, { x: 0, y: 590, width: 10, height: 10 }),
    { x: 0, y: 565, width: 10, height: 10 });
});

test('two windows of one class: one install, each window its own flag', () => {
  singleScreen(25);
  const first = newWindow();
  const second = newWindow({ className: first.className });
  assert.equal(place(first.view, true), 0);
  assert.equal(place(second.view, false), 25);
  const cls = sim.classState(first.className);
  assert.equal(cls.kept, 'platform');
  assert.equal(cls.associationCount, 1);
  assert.equal(place(first.view, true), 0);
  assert.equal(place(second.view, true), 0);
  assert.equal(place(first.view, false), 25);
  assert.equal(sim.classState('NSWindow').ownConstraint, 'platform');
});

test('a window of an overridden class that was never placed keeps the constraint', () => {
  singleScreen(25);
  const placed = newWindow();
  const never = newWindow({ className: placed.className });
  place(placed.view, true);
  assert.deepEqual(sim.setFrame(never.window, { x: 0, y: 590, width: 10, height: 10 }),
    { x: 0, y: 565, width: 10, height: 10 });
  assert.deepEqual(sim.setFrame(placed.window, { x: 0, y: 590, width: 10, height: 10 }),
    { x: 0, y: 590, width: 10, height: 10 });
});

test('other window classes keep the platform constraint', () => {
  singleScreen(25);
  const placed = newWindow();
  const other = newWindow();
  place(placed.view, true);
  assert.equal(sim.classState(other.className).ownConstraint, null);
  assert.deepEqual(sim.setFrame(other.window, { x: 0, y: 590, width: 10, height: 10 }),
    { x: 0, y: 565, width: 10, height: 10 });
});
