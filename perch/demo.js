'use strict';
// Shows setBounds at work. On Linux it runs against the simulated window
// system: one 800x600 screen with a 25-point strip at its top, and a window
// asked to sit at the very top, first without and then with the island flag;
// last the window is closed and its handle, now stale, is passed again.
//
//   node perch/demo.js [path/to/perch.node] [path/to/perch_sim.node]
const path = require('node:path');

const root = path.join(__dirname, '..');
const modulePath = path.resolve(process.argv[2] || path.join(root, 'build', 'bin', 'perch.node'));
const simPath = path.resolve(process.argv[3] ||
  path.join(path.dirname(modulePath), '..', 'perch', 'perch_sim.node'));

const { setBounds } = require(modulePath);
const sim = require(simPath);

sim.setScreens([{ x: 0, y: 0, width: 800, height: 600, strip: 25 }]);
sim.defineClass('DemoWindow');
const window = sim.createWindow('DemoWindow', { x: 200, y: 200, width: 400, height: 300 }, 0x104);
// The handle a host passes: the window's content view.
const view = sim.contentView(window);

function outcomeOf(call) {
  try {
    return `returned ${call()}`;
  } catch (error) {
    return `threw ${error.constructor.name}: ${error.message}`;
  }
}

function show(label, call) {
  const outcome = outcomeOf(call);
  const { frame, collectionBehavior } = sim.windowState(window);
  console.log(`${label}\n  ${outcome}; window frame (${frame.x}, ${frame.y}, ${frame.width}, ${frame.height})` +
    `, collectionBehavior 0x${collectionBehavior.toString(16)}`);
}

console.log('Screen 800x600 with a 25-point strip at the top; window starts at (200, 200, 400, 300).');
show('setBounds(view, 100, 0, 300, 40, false)  island off: the constraint keeps it below the strip',
  () => setBounds(view, 100, 0, 300, 40, false));
show('setBounds(view, 120, 0, 300, 40)         island on: it keeps the frame in the strip',
  () => setBounds(view, 120, 0, 300, 40));
show('setBounds(view, 140, 10, 300, 40, false) island off again: space behaviour restored',
  () => setBounds(view, 140, 10, 300, 40, false));
show('setBounds(view, 140, 10, 0, 40)          zero width',
  () => setBounds(view, 140, 10, 0, 40));
show('setBounds(view, "140", 10, 300, 40)      a string for x',
  () => setBounds(view, '140', 10, 300, 40));
sim.closeWindow(window);
console.log(`setBounds(view, 100, 0, 300, 40)         the window closed since\n  ${
  outcomeOf(() => setBounds(view, 100, 0, 300, 40))}`);
