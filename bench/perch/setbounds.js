'use strict';
// The cost of one setBounds call that changes nothing (the window already
// has the frame, the flag is already on), against a Node-API function that
// does nothing, measured in the same run. Prints ns per call and the ratio.
//
//   node setbounds.js <perch.node> <perch_sim.node> <perch_bench_noop.node>
const [modulePath, simPath, noopPath] = process.argv.slice(2);
if (!noopPath) {
  console.error('usage: node setbounds.js <perch.node> <perch_sim.node> <perch_bench_noop.node>');
  process.exit(2);
}
const { setBounds } = require(modulePath);
const sim = require(simPath);
const { noop } = require(noopPath);

sim.setScreens([{ x: 0, y: 0, width: 800, height: 600, strip: 25 }]);
sim.defineClass('BenchWindow');
const window = sim.createWindow('BenchWindow', { x: 100, y: 560, width: 300, height: 40 }, 0x110);
const view = sim.createView(window);
setBounds(view, 100, 0, 300, 40, true);
const settled = JSON.stringify(sim.windowState(window));

const ITERATIONS = 200_000;
const ROUNDS = 15;

function nsPerCall(fn) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < ITERATIONS; ++i) fn();
  return Number(process.hrtime.bigint() - start) / ITERATIONS;
}

const cases = {
  noop: () => noop(view, 100, 0, 300, 40, true),
  setBounds: () => setBounds(view, 100, 0, 300, 40, true),
};
const samples = { noop: [], setBounds: [] };
for (const fn of Object.values(cases)) nsPerCall(fn);  // warm-up
// Interleaved, so drift in the machine's speed touches both alike.
for (let round = 0; round < ROUNDS; ++round) {
  for (const [name, fn] of Object.entries(cases)) samples[name].push(nsPerCall(fn));
}

if (JSON.stringify(sim.windowState(window)) !== settled) {
  console.error('setBounds changed the window during the run; the figures mean nothing');
  process.exit(1);
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const noopNs = median(samples.noop);
const setBoundsNs = median(samples.setBounds);
console.log(`node ${process.version}, ${ROUNDS} rounds of ${ITERATIONS} calls, median per call:`);
console.log(`  no-op Node-API function  ${noopNs.toFixed(1)} ns`);
console.log(`  setBounds, no change     ${setBoundsNs.toFixed(1)} ns`);
console.log(`  ratio                    ${(setBoundsNs / noopNs).toFixed(2)}x`);
