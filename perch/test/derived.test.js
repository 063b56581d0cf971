'use strict';
// Classes below an overridden class: derived at run time by the platform
// when it observes a window, or subclasses of the host's own.
const test = require('node:test');
const assert = require('node:assert/strict');
const { perch, sim, singleScreen, newClass, newWindow } = require('./helpers');

const INTO_STRIP = { x: 0, y: 590, width: 10, height: 10 };
const BELOW_STRIP = { x: 0, y: 565, width: 10, height: 10 };

test('a class derived at run time keeps the platform constraint, never IslandFrame', () => {
  singleScreen(25);
  const { className, window, view } = newWindow();
  assert.equal(perch.setBounds(view, 100, 0, 300, 40), 0);

  const derived = sim.observe(window);
  assert.equal(sim.classState(derived).superclass, className);
  assert.equal(sim.classState(derived).kept, null);

  // Placed again in its new class with the flag off: the constraint applies
  // and IslandFrame does not call itself.
  assert.equal(perch.setBounds(view, 150, 0, 300, 40, false), 25);
  const state = sim.classState(derived);
  assert.equal(state.kept, 'platform');
  assert.equal(state.ownConstraint, 'replaced');
  assert.equal(state.ownTypes, sim.constrainFrameTypes());
  assert.deepEqual(sim.setFrame(window, INTO_STRIP), BELOW_STRIP);

  assert.equal(perch.setBounds(view, 100, 0, 300, 40, true), 0);
  assert.deepEqual(sim.setFrame(window, INTO_STRIP), INTO_STRIP);
});

test('derived twice over, the kept implementation is still the platform one', () => {
  singleScreen(25);
  const { window, view } = newWindow();
  perch.setBounds(view, 100, 0, 300, 40, false);
  sim.observe(window);
  perch.setBounds(view, 110, 0, 300, 40, false);
  const twice = sim.observe(window);
  assert.equal(perch.setBounds(view, 120, 0, 300, 40, false), 25);
  assert.equal(sim.classState(twice).kept, 'platform');
});

test('a window observed with its flag on keeps its frame until placed again', () => {
  singleScreen(25);
  const { window, view } = newWindow();
  perch.setBounds(view, 100, 0, 300, 40, true);
  sim.observe(window);
  assert.deepEqual(sim.setFrame(window, INTO_STRIP), INTO_STRIP);
});

test('a window observed with its flag off keeps the platform constraint before it is placed again', () => {
  singleScreen(25);
  const { window, view } = newWindow();
  perch.setBounds(view, 100, 0, 300, 40, false);
  const derived = sim.observe(window);
  assert.equal(sim.classState(derived).kept, null);
  const before = sim.windowState(window).platformConstraintCount;
  assert.deepEqual(sim.setFrame(window, INTO_STRIP), BELOW_STRIP);
  assert.equal(sim.windowState(window).platformConstraintCount - before, 1);
});

test('a subclass that inherits IslandFrame and was never placed gets its superclass\'s constraint', () => {
  singleScreen(25);
  const base = newWindow();
  perch.setBounds(base.view, 100, 0, 300, 40, false);
  const sub = newWindow({ className: newClass(base.className) });
  assert.deepEqual(sim.setFrame(sub.window, INTO_STRIP), BELOW_STRIP);
});

test('a subclass placed after its superclass keeps the platform constraint', () => {
  singleScreen(25);
  const base = newWindow();
  perch.setBounds(base.view, 100, 0, 300, 40, true);
  const sub = newWindow({ className: newClass(base.className) });
  assert.equal(perch.setBounds(sub.view, 100, 0, 300, 40, false), 25);
  assert.equal(sim.classState(sub.className).kept, 'platform');
  assert.equal(sim.classState(base.className).kept, 'platform');
});

test('a subclass placed before its superclass keeps the inherited constraint', () => {
  singleScreen(25);
  const base = newWindow();
  const sub = newWindow({ className: newClass(base.className) });
  assert.equal(perch.setBounds(sub.view, 100, 0, 300, 40, false), 25);
  assert.equal(perch.setBounds(base.view, 100, 0, 300, 40, false), 25);
  assert.equal(sim.classState(sub.className).kept, 'platform');
  assert.equal(sim.classState(base.className).kept, 'platform');
  assert.deepEqual(sim.setFrame(sub.window, INTO_STRIP), BELOW_STRIP);
});

// Host subclasses whose own constraint sends to super (shifting the answer 3
// points right) below an overridden class: the chain must end at the
// platform's constraint, once, whatever order the classes were overridden in.
const SHIFTED_BELOW = { x: 3, y: 565, width: 10, height: 10 };
const superChainTable = [
  // [name, arrange(base, sub) placing windows as the case needs, frame, platform runs]
  ['the subclass placed after its superclass, flag off', (base, sub) => {
    perch.setBounds(base.view, 100, 0, 300, 40, true);
    assert.equal(perch.setBounds(sub.view, 100, 0, 300, 40, false), 25);
  }, SHIFTED_BELOW, 1],
  ['the subclass placed before its superclass, flag off', (base, sub) => {
    assert.equal(perch.setBounds(sub.view, 100, 0, 300, 40, false), 25);
    perch.setBounds(base.view, 100, 0, 300, 40, false);
  }, SHIFTED_BELOW, 1],
  ['the subclass placed with the flag on', (base, sub) => {
    perch.setBounds(base.view, 100, 0, 300, 40, false);
    assert.equal(perch.setBounds(sub.view, 100, 0, 300, 40, true), 0);
  }, INTO_STRIP, 0],
  ['a class derived at run time from the subclass, flag off', (base, sub) => {
    perch.setBounds(base.view, 100, 0, 300, 40, false);
    perch.setBounds(sub.view, 100, 0, 300, 40, true);
    sim.observe(sub.window);
    assert.equal(perch.setBounds(sub.view, 110, 0, 300, 40, false), 25);
  }, SHIFTED_BELOW, 1],
];

for (const [name, arrange, frame, platformRuns] of superChainTable) {
  test(`own constraint calling super: ${name}`, () => {
    singleScreen(25);
    const base = newWindow();
    const subclass = `${base.className}_Shifting`;
    sim.defineClass(subclass, base.className, 3);
    const sub = newWindow({ className: subclass });
    arrange(base, sub);

    const before = sim.windowState(sub.window).platformConstraintCount;
    assert.deepEqual(sim.setFrame(sub.window, INTO_STRIP), frame);
    assert.equal(sim.windowState(sub.window).platformConstraintCount - before, platformRuns);
  });
}

// Observed as it is first placed, the window sits in the derived class, and
// the observation ending puts it back into the class it reports; the flag
// must hold there as well, and the flag off must give the platform's
// constraint once, the host's own on top.
const observedFirstTable = [
  // [name, shift of an own constraint that calls super, flag, frame, platform runs]
  ['flag on', undefined, true, INTO_STRIP, 0],
  ['flag off', undefined, false, BELOW_STRIP, 1],
  ['own constraint, flag on', 3, true, INTO_STRIP, 0],
  ['own constraint, flag off', 3, false, SHIFTED_BELOW, 1],
];

for (const [name, shift, flag, frame, platformRuns] of observedFirstTable) {
  test(`observed during the first placement, then no longer: ${name}`, () => {
    singleScreen(25);
    const className = newClass();
    let windowClass = className;
    if (shift !== undefined) {
      windowClass = `${className}_Own`;
      sim.defineClass(windowClass, className, shift);
    }
    const { window, view } = newWindow({ className: windowClass });
    const derived = sim.observe(window);
    assert.equal(sim.windowState(window).className, derived);
    assert.equal(sim.windowState(window).reportedClassName, windowClass);

    assert.equal(perch.setBounds(view, 100, 0, 300, 40, flag), flag ? 0 : 25);
    assert.equal(sim.endObserving(window), windowClass);
    assert.equal(sim.windowState(window).className, windowClass);
    assert.equal(sim.endObserving(window), null);

    const state = sim.classState(windowClass);
    assert.equal(state.ownConstraint, 'replaced');
    assert.equal(state.ownTypes, sim.constrainFrameTypes());
    assert.equal(state.kept, shift === undefined ? 'platform' : 'other');
    assert.equal(sim.classState(derived).kept, state.kept);

    const before = sim.windowState(window).platformConstraintCount;
    assert.deepEqual(sim.setFrame(window, INTO_STRIP), frame);
    assert.equal(sim.windowState(window).platformConstraintCount - before, platformRuns);

    // Placed again with the flag turned over, in the class it went back to.
    assert.equal(perch.setBounds(view, 100, 0, 300, 40, !flag), flag ? 25 : 0);
  });
}
