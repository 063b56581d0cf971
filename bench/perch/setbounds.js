'use strict';
// The cost of one setBounds call that changes nothing (the window already
// has the frame, the flag is already on), against two baselines measured in
// the same run: a Node-API function that does nothing, and one that reads
// setBounds' arguments as setBounds does, the floor of any setBounds. Prints
// ns per call and the ratios.
//
// The handle is found among the application's windows: the headline case is
// the content view of the only window, as a host passes it; two more show the
// search with ten windows, for the last one's content view and for a view
// three levels inside it.
//
//   node setbounds.js <perch.node> <perch_sim.node> <perch_bench_baselines.node>
const [modulePath, simPath, baselinesPath] = process.argv.slice(2);
if (!baselinesPath) {
  console.error('usage: node setbounds.js <perch.node> <perch_sim.node> <perch_bench_baselines.node>');
  process.exit(2);
}
const { setBounds } = require(modulePath);
const sim = require(simPath);
const { noop, readArguments } = require(baselinesPath);

sim.setScreens([{ x: 0, y: 0, width: 800, height: 600, strip: 25 }]);
sim.defineClass('BenchWindow');
const frame = { x: 100, y: 560, width: 300, height: 40 };
const window = sim.createWindow('BenchWindow', frame, 0x110);
const view = sim.contentView(window);
let last;
for (let i = 1; i < 10; ++i) last = sim.createWindow('BenchWindow', frame, 0x110);
const lastView = sim.contentView(last);
const nested = sim.createView(sim.createView(sim.createView(last)));
for (const handle of [view, lastView]) setBounds(handle, 100, 0, 300, 40, true);
const state = () => JSON.stringify([window, last].map((w) => sim.windowState(w)));
const settled = state();

const ITERATIONS = 200_000;
const ROUNDS = 15;

function nsPerCall(fn) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < ITERATIONS; ++i) fn();
  return Number(process.hrtime.bigint() - start) / ITERATIONS;
}

const cases = {
  noop: () => noop(view, 100, 0, 300, 40, true),
  readArguments: () => readArguments(view, 100, 0, 300, 40, true),
  setBounds: () => setBounds(view, 100, 0, 300, 40, true),
  lastOfTen: () => setBounds(lastView, 100, 0, 300, 40, true),
  nestedInLast: () => setBounds(nested, 100, 0, 300, 40, true),
};
const samples = Object.fromEntries(Object.keys(cases).map((name) => [name, []]));
for (const fn of Object.values(cases)) nsPerCall(fn);  // warm-up
// Interleaved, so drift in the machine's speed touches every case alike.
for (let round = 0; round < ROUNDS; ++round) {
  for (const [name, fn] of Object.entries(cases)) samples[name].push(nsPerCall(fn));
}

if (state() !== settled) {
  console.error('setBounds changed the window during the run; the figures mean nothing');
  process.exit(1);
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ns = Object.fromEntries(Object.entries(samples).map(([name, s]) => [name, median(s)]));
console.log(`node ${process.version}, ${ROUNDS} rounds of ${ITERATIONS} calls, median per call:`);
console.log(`  no-op Node-API function     ${ns.noop.toFixed(1)} ns`);
console.log(`  reading the arguments       ${ns.readArguments.toFixed(1)} ns`);
const floor = ns.readArguments;
console.log(`  setBounds, no change        ${ns.setBounds.toFixed(1)} ns`);
console.log(`    last of ten windows       ${ns.lastOfTen.toFixed(1)} ns  ${(ns.lastOfTen / floor).toFixed(2)}x`);
console.log(`    three levels inside it    ${ns.nestedInLast.toFixed(1)} ns  ${(ns.nestedInLast / floor).toFixed(2)}x`);
console.log(`  ratio to the no-op          ${(ns.setBounds / ns.noop).toFixed(2)}x`);
console.log(`  ratio to reading arguments  ${(ns.setBounds / floor).toFixed(2)}x`);
