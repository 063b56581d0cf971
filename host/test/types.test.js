'use strict';
// index.d.ts, checked by the TypeScript compiler from the package's dev
// dependencies against a typed host (test/usage.ts), and every TypeScript
// example of the README compiled against it with the package's tsconfig.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');
const tsc = path.join(root, 'node_modules', 'typescript', 'bin', 'tsc');

function compile(project) {
  assert.ok(fs.existsSync(tsc), 'typescript is missing: run npm ci --prefix host (scripts/install-deps does)');
  const result = spawnSync(process.execPath, [tsc, '-p', project], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stdout + result.stderr);
}

test('tsc accepts the typed usage and refuses what it must refuse', () => {
  compile(path.join(root, 'tsconfig.json'));
});

// The ```ts blocks of README.md, each an ES module of its own (so that it
// may await at its top level) that imports the package by name; the free
// names they use (a note, a window) are declared in test/readme-prelude.d.ts.
function readmeExamples() {
  const text = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  return [...text.matchAll(/^```ts\n([\s\S]*?)^```$/gm)].map((match) => match[1]);
}

test("the README's examples compile against the types", () => {
  const examples = readmeExamples();
  assert.ok(examples.length >= 5, `only ${examples.length} examples found`);
  // Under node_modules, so that the compiler finds the dev dependencies'
  // types, and ignored by git.
  const dir = path.join(root, 'node_modules', '.cache', 'readme-examples');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const files = examples.map((code, i) => {
    const file = path.join(dir, `example-${i + 1}.mts`);
    const named = code.replace(/from 'tidewell-host'/g, `from '${path.relative(dir, root)}/index.js'`);
    fs.writeFileSync(file, `${named}\nexport {};\n`);
    return file;
  });
  fs.writeFileSync(path.join(dir, 'tsconfig.json'), JSON.stringify({
    extends: path.join(root, 'tsconfig.json'),
    // An example may name a value only to show it.
    compilerOptions: { noUnusedLocals: false },
    files: [path.join(root, 'index.d.ts'), path.join(__dirname, 'readme-prelude.d.ts'), ...files],
  }));
  compile(path.join(dir, 'tsconfig.json'));
});
