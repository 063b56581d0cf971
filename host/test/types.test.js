'use strict';
// index.d.ts, checked by the TypeScript compiler from the package's dev
// dependencies against a typed host (test/usage.ts), and every TypeScript
// example of the README compiled against it with the package's tsconfig.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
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

// The ```LANG blocks of `text`.
function blocks(text, lang) {
  return [...text.matchAll(new RegExp(`^\`\`\`${lang}\n([\\s\\S]*?)^\`\`\`$`, 'gm'))].map((match) => match[1]);
}

// The README and the documents beside it in docs/.
function documents() {
  const docs = path.join(root, 'docs');
  return [path.join(root, 'README.md'), ...fs.readdirSync(docs).filter((name) => name.endsWith('.md')).sort()
    .map((name) => path.join(docs, name))].map((file) => fs.readFileSync(file, 'utf8'));
}

// The ```ts blocks of the documents, each an ES module of its own (so that
// it may await at its top level) that imports the package by name; the free
// names they use (a note, a window) are declared in test/readme-prelude.d.ts.
function readmeExamples() {
  return documents().flatMap((text) => blocks(text, 'ts'));
}

// The ```js blocks of the documents and of the host package's section of
// the project's README: CommonJS, as in Electron's main process.
function commonJsExamples() {
  const top = fs.readFileSync(path.join(root, '..', 'README.md'), 'utf8');
  const start = top.indexOf('\n## Host package\n');
  const section = top.slice(start, top.indexOf('\n## ', start + 1));
  return [...documents().flatMap((text) => blocks(text, 'js')), ...blocks(section, 'js')];
}

// Writes each example as a file of its own (`write(dir, code, i)` answers
// its path) in a fresh directory under node_modules, so that the compiler
// finds the dev dependencies' types (and git ignores it), and compiles them
// all against the types with the package's tsconfig and `compilerOptions`.
function compileExamples(name, examples, write, compilerOptions) {
  const dir = path.join(root, 'node_modules', '.cache', name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const files = examples.map((code, i) => write(dir, code, i));
  fs.writeFileSync(path.join(dir, 'tsconfig.json'), JSON.stringify({
    extends: path.join(root, 'tsconfig.json'),
    // An example may name a value only to show it.
    compilerOptions: { noUnusedLocals: false, ...compilerOptions },
    files: [path.join(root, 'index.d.ts'), path.join(__dirname, 'readme-prelude.d.ts'), ...files],
  }));
  compile(path.join(dir, 'tsconfig.json'));
}

test("the README's examples compile against the types", () => {
  const examples = readmeExamples();
  assert.ok(examples.length >= 5, `only ${examples.length} examples found`);
  compileExamples('readme-examples', examples, (dir, code, i) => {
    const file = path.join(dir, `example-${i + 1}.mts`);
    const named = code.replace(/from 'tidewell-host'/g, `from '${path.relative(dir, root)}/index.js'`);
    fs.writeFileSync(file, `${named}\nexport {};\n`);
    return file;
  }, {});
});

test("the README's CommonJS examples are valid CommonJS and type-check against the types", () => {
  const examples = commonJsExamples();
  assert.ok(examples.length >= 2, `only ${examples.length} examples found`);
  compileExamples('readme-commonjs', examples, (dir, code, i) => {
    const file = path.join(dir, `example-${i + 1}.cjs`);
    fs.writeFileSync(file, code.replace(/require\('tidewell-host'\)/g, `require('${path.relative(dir, root)}/index.js')`));
    // Node's own parser: an await outside an async function is a SyntaxError here.
    const syntax = spawnSync(process.execPath, ['--check', file], { encoding: 'utf8' });
    assert.equal(syntax.status, 0, `${file}\n${code}\n${syntax.stderr}`);
    return file;
  // Plain JavaScript names its parameters without types.
  }, { allowJs: true, checkJs: true, noImplicitAny: false });
});

// A host project of its own, away from this package's node_modules, so that
// no @types/node can be found from it: the declarations must stand alone,
// with Node's types absent and with the DOM's.
test('the types compile in a project without @types/node', () => {
  const project = fs.mkdtempSync(path.join(os.tmpdir(), 'host-types-'));
  try {
    const installed = path.join(project, 'node_modules', 'tidewell-host');
    fs.mkdirSync(installed, { recursive: true });
    for (const file of ['index.d.ts', 'package.json']) fs.copyFileSync(path.join(root, file), path.join(installed, file));
    fs.writeFileSync(path.join(project, 'main.ts'), `
      import { stampLink, listDisplays, cues, check, concurrency, version, HelperError, AbortError,
        type AbortSignalLike, type StampLinkError } from 'tidewell-host';
      export async function run(handle: Uint8Array, signal: AbortSignalLike): Promise<string> {
        concurrency(4);
        const displays = await listDisplays({ env: { DISPLAY: ':0' }, signal });
        cues().onExit(({ exitCode }) => void exitCode);
        const entries = await check();
        void handle;
        try {
          return (await stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' }, { signal })).url
            + String(displays?.length) + entries.length + version;
        } catch (error) {
          if (error instanceof AbortError || error instanceof HelperError) return (error as StampLinkError).code;
          throw error;
        }
      }
    `);
    fs.writeFileSync(path.join(project, 'dom.ts'), `
      import { stampLink } from 'tidewell-host';
      export const reply = stampLink({ id: 'a', marker: 'm', url: 'https://e.com/' },
        { signal: new AbortController().signal });
    `);
    const options = {
      strict: true, noEmit: true, module: 'node16', moduleResolution: 'node16', target: 'es2022',
      exactOptionalPropertyTypes: true, noUncheckedIndexedAccess: true, types: [],
    };
    fs.writeFileSync(path.join(project, 'tsconfig.json'), JSON.stringify({ compilerOptions: options, files: ['main.ts'] }));
    compile(path.join(project, 'tsconfig.json'));
    fs.writeFileSync(path.join(project, 'tsconfig.dom.json'), JSON.stringify({
      compilerOptions: { ...options, lib: ['es2022', 'dom'] }, files: ['main.ts', 'dom.ts'],
    }));
    compile(path.join(project, 'tsconfig.dom.json'));
  } finally {
    fs.rmSync(project, { recursive: true, force: true });
  }
});
