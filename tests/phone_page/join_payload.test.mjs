import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { writeFileSync } from 'node:fs';
import { deskCommand, temporaryFolder } from './support.mjs';
import { readJoinPayload } from '../../src/phone_page/join_payload.js';
import { encodeDoc } from '../../src/phone_page/session_doc.js';

const id = '6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B';

function fragmentOf(array) {
  const b64 = Buffer.from(typeof array === 'string' ? array : JSON.stringify(array)).toString('base64');
  return '#j=' + b64.replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function session(fields) {
  return {
    id, name: 'DAY 2 / STAGE B — ÉTÉ', fps: { timebase: 30, ntsc: true }, startedAt: 1772870400.12345,
    endedAt: undefined, zone: -18000, ownerID: '11111111-2222-4333-8444-555555555555', endedForAll: undefined,
    cameras: [], events: [], ...fields,
  };
}

test('reads the link the desk makes, slash, accents and all, on the page the laptop serves', t => {
  const folder = temporaryFolder(t);
  const cases = [
    { why: 'zone and owner present', doc: session({}) },
    { why: 'zone and owner absent', doc: session({ zone: undefined, ownerID: undefined, fps: { timebase: 25, ntsc: false } }) },
  ];
  for (const { why, doc } of cases) {
    const file = join(folder, 'log.tallyhive');
    writeFileSync(file, encodeDoc(doc));
    const link = deskCommand(['link', file, '--host', '192.168.1.20:9443']).trim();
    const url = new URL(link);
    assert.equal(url.origin, 'https://192.168.1.20:9443', why);
    assert.equal(url.pathname, '/tallyhive/app/', why);
    const read = readJoinPayload(url.hash);
    assert.match(read?.secret ?? '', /^[A-Za-z0-9_-]{22}$/, why);
    assert.deepEqual(read, {
      id, name: doc.name, fps: doc.fps, startedAt: 1772870400.123, zone: doc.zone, ownerID: doc.ownerID,
      secret: read.secret,
    }, why);
    // The session keeps its secret: the code printed again lets the same phones in.
    const again = deskCommand(['link', file, '--host', '192.168.1.20:9443']).trim();
    assert.equal(readJoinPayload(new URL(again).hash).secret, read.secret, why);
  }
});

test('the ninth element is the join secret when it is one, and absent otherwise', () => {
  const eight = [2, id, 'A', 25, 0, 5, null, null];
  const cases = [
    ['a secret', 'AAECAwQFBgcICQoLDA0ODw', 'AAECAwQFBgcICQoLDA0ODw'],
    ['none: a link made before sessions had one', undefined, undefined],
    ['null', null, undefined],
    ['a newer writer\'s element', 'a newer writer', undefined],
    ['21 characters', 'AAECAwQFBgcICQoLDA0OD', undefined],
    ['23 characters', 'AAECAwQFBgcICQoLDA0ODwA', undefined],
    ['bits past the 16 bytes', 'AAECAwQFBgcICQoLDA0ODx', undefined],
    ['the standard alphabet', 'AAECAwQFBgcICQoLDA0+Dw', undefined],
    ['a number', 16, undefined],
  ];
  for (const [why, ninth, secret] of cases) {
    const read = readJoinPayload(fragmentOf(ninth === undefined ? eight : [...eight, ninth]));
    assert.equal(read?.id, id, `${why}: the session still reads`);
    assert.equal(read.secret, secret, why);
  }
});

test('takes a whole link, a bare fragment or the payload alone', () => {
  const fragment = fragmentOf([2, id.toLowerCase(), 'A', 25, 0, 5, null, null, 'a newer writer']);
  for (const given of [`https://laptop:8443/tallyhive/app/${fragment}`, fragment.slice(1), fragment.slice(3), `${fragment}&x=1`]) {
    assert.equal(readJoinPayload(given)?.id, id, given);
  }
});

test('anything but a version 2 payload of eight typed elements is no session', () => {
  const good = [2, id, 'A', 25, 0, 1772870400, 3600, 'OWNER'];
  const change = (i, v) => good.map((x, j) => (j === i ? v : x));
  const cases = [
    ['empty', ''],
    ['no payload', '#j='],
    ['not Base64', '#j=***'],
    ['standard Base64 padding', fragmentOf(good) + '=='],
    ['not JSON', fragmentOf('[2,')],
    ['an object', fragmentOf('{"id":1}')],
    ['seven elements', fragmentOf(good.slice(0, 7))],
    ['version 1', fragmentOf(change(0, 1))],
    ['version as text', fragmentOf(change(0, '2'))],
    ['identity not a UUID', fragmentOf(change(1, 'NOT-A-UUID'))],
    ['name a number', fragmentOf(change(2, 7))],
    ['timebase with a fraction', fragmentOf(change(3, 25.5))],
    ['timebase zero', fragmentOf(change(3, 0))],
    ['ntsc true instead of 1', fragmentOf(change(4, true))],
    ['ntsc 2', fragmentOf(change(4, 2))],
    ['start as text', fragmentOf(change(5, '1772870400'))],
    ['zone with a fraction', fragmentOf(change(6, 3600.5))],
    ['owner a number', fragmentOf(change(7, 3))],
    ['bytes that are not UTF-8', '#j=' + Buffer.from([0x5b, 0x32, 0x2c, 0x22, 0xff, 0x22, 0x5d]).toString('base64url')],
  ];
  for (const [why, fragment] of cases) assert.equal(readJoinPayload(fragment), null, why);
  assert.notEqual(readJoinPayload(fragmentOf(good)), null, 'the unchanged payload reads');
});
