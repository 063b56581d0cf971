'use strict';
// COUNT stampLink calls to the list "bench" of a store made by
// bench/linkstamp/make_store.sh while another process holds that list's
// lock, then one call to the list "free": prints how long that one took to
// answer and how many of the others had ended by then. With WITH_LIST=0
// the calls name no list (listId), as a host that does not know it.
//   node held_list.js PACKAGE_DIR BIN_DIR XDG_DATA_HOME COUNT
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const [packageDir, binDir, data, countText] = process.argv.slice(2);
const count = Number(countText);
const withList = process.env.WITH_LIST !== '0';
const { stampLink } = require(path.resolve(packageDir));

const free = path.join(data, 'reminders', 'free');
fs.mkdirSync(free, { recursive: true });
fs.writeFileSync(path.join(free, 'f.ics'),
  'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VTODO\r\nUID:uid-f\r\nEND:VTODO\r\nEND:VCALENDAR\r\n');

async function main() {
  const holder = spawn('flock', ['-x', path.join(data, 'reminders', 'bench'), '-c', 'echo held; exec sleep 600'],
    { stdio: ['ignore', 'pipe', 'ignore'], detached: true });
  await new Promise((resolve) => holder.stdout.once('data', resolve));
  const controller = new AbortController();
  let ended = 0;
  for (let i = 0; i < count; i++) {
    const id = String(i).padStart(5, '0');
    stampLink({ id: `r${id}`, ...(withList ? { listId: 'bench' } : {}), marker: '', url: `https://notes.example/n/${id}` },
      { binDir, env: { XDG_DATA_HOME: data }, signal: controller.signal })
      .catch(() => {}).finally(() => { ended += 1; });
  }
  const started = process.hrtime.bigint();
  // A far bound: without the queue per list the answer would take minutes.
  const answered = await Promise.race([
    stampLink({ id: 'f', ...(withList ? { listId: 'free' } : {}), marker: '', url: 'https://notes.example/f' },
      { binDir, env: { XDG_DATA_HOME: data } }).then((reply) => reply.applied),
    new Promise((resolve) => { setTimeout(resolve, 30_000, 'not within 30 s').unref(); }),
  ]);
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  console.log(JSON.stringify({ count, withList, answered, ms: Math.round(ms), heldEndedBy: ended }));
  controller.abort();
  process.kill(-holder.pid, 'SIGKILL');
}

main();
