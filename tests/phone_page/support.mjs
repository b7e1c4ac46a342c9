// What the page's logic tests share: the real desk command, a temporary folder, and the browser
// globals the page's modules expect.

import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { webcrypto } from 'node:crypto';

if (!globalThis.crypto) globalThis.crypto = webcrypto;

export const tallyhive = process.env.TALLYHIVE_BIN;
if (!tallyhive) throw new Error('TALLYHIVE_BIN must name the tallyhive command');

// The command keeps each session's join secret in the user's settings: these tests' go to a folder
// of their own, never the user's.
const settings = mkdtempSync(join(tmpdir(), 'phone-page-settings-'));
process.env.XDG_CONFIG_HOME = settings;
process.on('exit', () => rmSync(settings, { recursive: true, force: true }));

export function temporaryFolder(t) {
  const folder = mkdtempSync(join(tmpdir(), 'phone-page-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// Runs `tallyhive merge` on the given log texts; the combined log's text, or the failure.
export function deskMerge(folder, texts) {
  const files = texts.map((text, i) => {
    const file = join(folder, `log ${i}.tallyhive`);
    writeFileSync(file, text);
    return file;
  });
  const out = join(folder, 'merged.tallyhive');
  const run = spawnSync(tallyhive, ['merge', ...files, '-o', out], { encoding: 'utf8' });
  return { status: run.status, stderr: run.stderr, text: run.status === 0 ? readFileSync(out, 'utf8') : null };
}

// Its standard output; what it says on standard error is kept out of the test's report.
export function deskCommand(args) {
  return execFileSync(tallyhive, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

export function memoryStore() {
  const values = new Map();
  return {
    values,
    get: async key => values.get(key),
    put: async (key, value) => void values.set(key, value),
  };
}

// A session clock the test moves by hand.
export function manualClock(start = 1772870400.25) {
  return {
    t: start,
    now() { return this.t; },
    atPerformance: ms => ms / 1000,
    startBurst() { this.bursts = (this.bursts ?? 0) + 1; },
    synchronised: true,
    roundTrip: 0.002,
  };
}

// A connection that keeps what the page sent.
export function recordingConnection() {
  return {
    connected: true,
    sent: [],
    sendDocument(text) { this.sent.push(text); return true; },
    sendText() {},
  };
}
