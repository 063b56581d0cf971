'use strict';
// The interpreter a `#!` script names, read as Linux's script loader reads
// it: from the file's first 256 bytes (the rest counts as NUL), the path
// after optional spaces and tabs up to the next space, tab, NUL or the end
// of the line. A path that could have been cut off by that limit, or no
// path at all, is no interpreter: the kernel answers such a script with
// ENOEXEC.

// How much of a file the kernel reads to tell its format.
const SCRIPT_HEAD = 256;

const spaceOrTab = (byte) => byte === 0x20 || byte === 0x09;
const ends = (byte) => spaceOrTab(byte) || byte === 0;

// { path } (a Buffer, as a path's bytes need not be UTF-8) or { problem }
// for the file that begins with `head`, which begins with `#!`.
function scriptInterpreter(head) {
  const line = Buffer.alloc(SCRIPT_HEAD);
  head.copy(line, 0, 0, SCRIPT_HEAD);
  const last = SCRIPT_HEAD - 1;
  // The line ends at its newline; a NUL before one means it has none.
  let end = 0;
  while (end < SCRIPT_HEAD && line[end] !== 0x0a && line[end] !== 0) end++;
  if (end === SCRIPT_HEAD || line[end] === 0) {
    let from = 2;
    while (from <= last && spaceOrTab(line[from])) from++;
    if (from > last) return { problem: 'its #! line holds nothing but blanks' };
    let stop = from;
    while (stop <= last && !ends(line[stop])) stop++;
    if (stop > last) return { problem: `its #! line is longer than the ${SCRIPT_HEAD} bytes the system reads` };
    end = last;
  }
  while (end > 2 && spaceOrTab(line[end - 1])) end--;
  let start = 2;
  while (start < end && spaceOrTab(line[start])) start++;
  let stop = start;
  while (stop < end && !ends(line[stop])) stop++;
  if (stop === start) return { problem: 'its #! line names no interpreter' };
  return { path: Buffer.from(line.subarray(start, stop)) };
}

module.exports = { scriptInterpreter, SCRIPT_HEAD };
