'use strict';
// Paths to the built programs come from the test registration, never from a
// fixed build directory; fake programs are written into temporary dirs.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after } = require('node:test');

function requiredPath(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must name a built program or module`);
  return value;
}

function tempDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'host-test-'));
  after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// A bin directory holding one executable node script under `name`; the
// script's own body decides how it misbehaves.
function fakeBin(name, body) {
  const dir = tempDir();
  const file = path.join(dir, name);
  fs.writeFileSync(file, `#!${process.execPath}\n'use strict';\n${body}\n`, { mode: 0o755 });
  return dir;
}

// The same with a shell script, which starts far faster than a Node one:
// for calls by the hundred, and for a process that must stay one process
// (a script that ends in `exec sleep`).
function shellBin(name, body) {
  const dir = tempDir();
  fs.writeFileSync(path.join(dir, name), `#!/bin/sh\n${body}\n`, { mode: 0o755 });
  return dir;
}

// A fresh Linux reminders store: $XDG_DATA_HOME/reminders/<list>/<name>.ics,
// one VTODO each; answers the directory to give as XDG_DATA_HOME.
function store(items = [
  ['Home', 'R1', 'uid-1', 'groceries\\nnote-1'],
  ['Home', 'R2', 'uid-2', 'note-2', 'URL:https://user.example/mine\r\n'],
  ['Work', 'W1', 'uid-3', 'first\\nnote-3', 'URL:https://e.com/old\r\n'],
]) {
  const data = tempDir();
  for (const [list, name, uid, notes, extra = ''] of items) {
    fs.mkdirSync(path.join(data, 'reminders', list), { recursive: true });
    fs.writeFileSync(path.join(data, 'reminders', list, `${name}.ics`),
      'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//tests//EN\r\nBEGIN:VTODO\r\n'
      + `UID:${uid}\r\nSUMMARY:item ${name}\r\nDESCRIPTION:${notes}\r\n${extra}`
      + 'END:VTODO\r\nEND:VCALENDAR\r\n');
  }
  return data;
}

const itemText = (data, list, name) => fs.readFileSync(path.join(data, 'reminders', list, `${name}.ics`), 'utf8');

// Resolves once `check()` holds, looking again on every turn of the loop.
async function until(check) {
  while (!check()) await new Promise((resolve) => setTimeout(resolve, 5));
}

// Starts Xvfb on a display number it picks itself and reports on a pipe;
// resolves to the display's name and the server, which is ended after the
// test (woken first, should the test have stopped it).
function startXvfb(t) {
  const server = spawn(process.env.XVFB || 'Xvfb', ['-displayfd', '3', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  t.after(() => new Promise((resolve) => {
    if (server.pid === undefined || server.exitCode !== null || server.signalCode !== null) return resolve();
    server.once('exit', resolve);
    server.kill('SIGCONT');
    server.kill('SIGTERM');
  }));
  return new Promise((resolve, reject) => {
    let text = '';
    server.once('error', reject);
    server.once('exit', (code) => reject(new Error(`Xvfb exited with status ${code}`)));
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve({ display: `:${text.trim()}`, server });
    });
  });
}

// Whether process `pid` is still there (a zombie not yet reaped counts).
function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    if (error.code === 'ESRCH') return false;
    throw error;
  }
}

module.exports = { requiredPath, tempDir, fakeBin, shellBin, until, alive, startXvfb, store, itemText };
