'use strict';
// What the package tests read from the tarball and the prebuilt files:
// their headers, read here rather than by the tools that wrote them.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const zlib = require('node:zlib');

const CPU_X86_64 = 0x01000007;
const CPU_ARM64 = 0x0100000c;
const MH_EXECUTE = 2;
const MH_BUNDLE = 8;

// The slices of a universal Mach-O file, [{ cputype, filetype }] in CPU
// order; fails for anything else.
function slices(data) {
  assert.equal(data.readUInt32BE(0), 0xcafebabe, 'not a universal Mach-O file');
  const result = [];
  for (let i = 0; i < data.readUInt32BE(4); i++) {
    const cputype = data.readUInt32BE(8 + i * 20);
    const offset = data.readUInt32BE(8 + i * 20 + 8);
    assert.equal(data.readUInt32LE(offset), 0xfeedfacf, 'a slice that is no 64-bit Mach-O');
    assert.equal(data.readUInt32LE(offset + 4), cputype, 'a slice whose header names another CPU');
    result.push({ cputype, filetype: data.readUInt32LE(offset + 12) });
  }
  return result.sort((a, b) => a.cputype - b.cputype);
}

// The section names of a 64-bit little-endian ELF file.
function elfSections(data) {
  assert.deepEqual([...data.subarray(0, 6)], [0x7f, 0x45, 0x4c, 0x46, 2, 1], 'not a 64-bit little-endian ELF file');
  const offset = Number(data.readBigUInt64LE(0x28));
  const size = data.readUInt16LE(0x3a);
  const count = data.readUInt16LE(0x3c);
  const header = (i) => offset + i * size;
  const names = header(data.readUInt16LE(0x3e));
  const strings = Number(data.readBigUInt64LE(names + 0x18));
  const result = [];
  for (let i = 0; i < count; i++) {
    const start = strings + data.readUInt32LE(header(i));
    result.push(data.subarray(start, data.indexOf(0, start)).toString('latin1'));
  }
  return result;
}

// { path: { mode, type, data } } of every entry of a gzipped ustar archive.
function readTarball(file) {
  const bytes = zlib.gunzipSync(fs.readFileSync(file));
  const entries = {};
  const text = (start, length, at) => bytes.subarray(at + start, at + start + length).toString('utf8').replace(/\0.*$/s, '');
  let at = 0;
  while (at + 512 <= bytes.length && bytes[at] !== 0) {
    const name = text(0, 100, at);
    const prefix = text(345, 155, at);
    const mode = parseInt(text(100, 8, at), 8);
    const size = parseInt(text(124, 12, at), 8);
    const type = text(156, 1, at) || '0';
    const full = prefix ? `${prefix}/${name}` : name;
    entries[full] = { mode, type, data: bytes.subarray(at + 512, at + 512 + size) };
    at += 512 + Math.ceil(size / 512) * 512;
  }
  return entries;
}

module.exports = { CPU_X86_64, CPU_ARM64, MH_EXECUTE, MH_BUNDLE, slices, elfSections, readTarball };
