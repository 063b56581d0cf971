'use strict';
// How long check(), accessStatus() and shutdown({ timeoutMs: 1000 }) take
// while COUNT stampLink calls wait on a held list lock: the lock of the
// store's one list is held by `flock` for the whole measure, so every stamp
// that runs waits in its save and the rest wait for a turn. A call that
// has not answered within CAP_MS is printed as ">CAP_MS" (the package of
// before shutdown() prints it as "none").
//   node checks.js PACKAGE_DIR BIN_DIR XDG_DATA_HOME COUNT [CAP_MS]
const { spawn } = require('node:child_process');
const path = require('node:path');

const [packageDir, binDir, data, countText, capText = '30000'] = process.argv.slice(2);
const count = Number(countText);
const cap = Number(capText);
const host = require(path.resolve(packageDir));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The milliseconds `call` took, or `>cap` when it had not answered by then.
async function timed(call) {
  const started = process.hrtime.bigint();
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(() => resolve(`>${cap}`), cap);
  });
  const done = call().then(() => Math.round(Number(process.hrtime.bigint() - started) / 1e6),
    (error) => `${Math.round(Number(process.hrtime.bigint() - started) / 1e6)} (${error.code ?? error.name})`);
  const result = await Promise.race([done, late]);
  clearTimeout(timer);
  return result;
}

async function main() {
  const options = { binDir, env: { XDG_DATA_HOME: data } };
  const holder = spawn('flock', ['-x', path.join(data, 'reminders', 'bench'), 'sleep', '3600'], { stdio: 'ignore' });
  await sleep(200);
  const stamps = [];
  for (let i = 0; i < count; i++) {
    const id = String(i).padStart(5, '0');
    stamps.push(host.stampLink(
      { id: `x-apple-reminder://r${id}`, marker: `linkstamp-bench-marker-${id}`, url: `https://notes.example/n/${id}` },
      options).catch((error) => error.code ?? error.name));
  }
  // Let the first runs start and reach the lock.
  await sleep(500);
  const figures = { count };
  figures.checkMs = await timed(() => host.check(options));
  figures.accessStatusMs = await timed(() => host.accessStatus(options));
  figures.shutdownMs = host.shutdown ? await timed(() => host.shutdown({ timeoutMs: 1000 })) : 'none';
  holder.kill('SIGKILL');
  const ends = {};
  for (const end of await Promise.all(stamps)) {
    const key = typeof end === 'string' ? end : 'ok';
    ends[key] = (ends[key] ?? 0) + 1;
  }
  figures.stamps = ends;
  console.log(JSON.stringify(figures));
}

main();
