import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const page = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'src', 'phone_page');
const listed = readFileSync(join(page, 'files.txt'), 'utf8').split('\n').map(s => s.trim()).filter(Boolean);
// Made by the desk from the palette, not kept here.
const generated = ['palette.css'];
// Not served: the list itself, and what lets Node load the modules for these tests.
const unserved = ['files.txt', 'package.json'];

test('the list of served files is the folder, and everything the page loads is on it or generated', () => {
  assert.deepEqual([...listed].sort(), readdirSync(page).filter(f => !unserved.includes(f)).sort());
  const wanted = new Set();
  for (const file of listed) {
    const text = readFileSync(join(page, file), 'utf8');
    for (const [, name] of text.matchAll(/(?:from\s+|import\s*\(\s*|src=|href=)["']\.?\/?([\w.-]+\.(?:js|css|html))["']/g)) wanted.add(name);
  }
  for (const name of wanted) assert.ok(listed.includes(name) || generated.includes(name), `${name} is loaded but not served`);
  assert.ok(wanted.has('main.js') && wanted.has('palette.css') && wanted.has('session_doc.js'), 'the references were found');
});

test('the page weighs less than 150 KB, everything included', () => {
  const bytes = listed.reduce((sum, f) => sum + statSync(join(page, f)).size, 0);
  assert.ok(bytes < 150 * 1024, `${bytes} bytes`);
});

test('nothing is fetched from anywhere but the laptop', () => {
  for (const file of listed) {
    assert.doesNotMatch(readFileSync(join(page, file), 'utf8'), /(?:https?:)?\/\/[\w-]+\.[\w.-]+\//, file);
  }
});
