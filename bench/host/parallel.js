'use strict';
// COUNT stampLink calls started at once, each for its own reminder of a
// store made by bench/linkstamp/make_store.sh; prints the wall time, the
// host process's peak of open descriptors and how the calls ended.
//   node parallel.js PACKAGE_DIR BIN_DIR XDG_DATA_HOME COUNT [CONCURRENCY]
// CONCURRENCY sets the package's limit of runs at once, where it has one.
const fs = require('node:fs');
const path = require('node:path');

const [packageDir, binDir, data, countText, limit] = process.argv.slice(2);
const count = Number(countText);
const host = require(path.resolve(packageDir));
const { stampLink } = host;
if (limit !== undefined && host.concurrency) host.concurrency(Number(limit));

const openDescriptors = () => fs.readdirSync('/proc/self/fd').length;

async function main() {
  const before = openDescriptors();
  let peak = before;
  // Spawns happen in the turn that makes the calls; a sample at the next
  // turn and then every millisecond sees what they hold.
  const sample = () => {
    peak = Math.max(peak, openDescriptors());
  };
  const sampler = setInterval(sample, 1);
  const started = process.hrtime.bigint();
  const calls = [];
  for (let i = 0; i < count; i++) {
    const id = String(i).padStart(5, '0');
    calls.push(stampLink(
      { id: `x-apple-reminder://r${id}`, marker: `linkstamp-bench-marker-${id}`, url: `https://notes.example/n/${id}` },
      { binDir, env: { XDG_DATA_HOME: data } }));
  }
  setImmediate(sample);
  const results = await Promise.allSettled(calls);
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  clearInterval(sampler);
  const outcomes = {};
  for (const result of results) {
    const key = result.status === 'fulfilled' ? 'ok' : result.reason.code ?? result.reason.name;
    outcomes[key] = (outcomes[key] ?? 0) + 1;
  }
  const concurrency = host.concurrency ? host.concurrency() : 'unlimited';
  console.log(JSON.stringify({ count, concurrency, ms: Math.round(ms), fdBefore: before, fdPeak: peak, outcomes }));
}

main();
