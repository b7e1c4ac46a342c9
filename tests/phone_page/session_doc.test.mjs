import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { deskCommand, deskMerge, temporaryFolder } from './support.mjs';
import {
  LogError, decodeDoc, encodeDoc, finish, merge, mergeLive, newCamera, newEvent, nextCameraName, undelivered, hear, nothingHeard, partOf,
} from '../../src/phone_page/session_doc.js';

const sessionID = 'AAAAAAAA-0000-4000-8000-000000000001';
const cameraID = n => `CCCCCCCC-0000-4000-8000-${String(n).padStart(12, '0')}`;
const eventID = n => `EEEEEEEE-0000-4000-8000-${String(n).padStart(12, '0')}`;

function doc(fields = {}) {
  return {
    id: sessionID, name: 'SHOOT', fps: { timebase: 25, ntsc: false }, startedAt: 1000, endedAt: undefined,
    zone: undefined, ownerID: undefined, endedForAll: undefined, cameras: [], events: [], ...fields,
  };
}

function camera(n, fields = {}) {
  return {
    id: cameraID(n), kind: 'camera', name: `CAM ${n}`, model: '', link: 'scan', address: '', ownerID: '',
    ownerName: '', note: '', removed: false, updatedAt: 0, ...fields,
  };
}

function event(n, at, fields = {}) {
  return { id: eventID(n), cameraID: cameraID(1), kind: 'recStart', at, timecode: undefined, label: undefined, ...fields };
}

// A small random generator, seeded so a failure can be reproduced.
function generator(seed) {
  let s = seed >>> 0;
  const next = () => ((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32);
  return { pick: list => list[Math.floor(next() * list.length)], below: n => Math.floor(next() * n), next };
}

function randomDoc(g, fields = {}) {
  const cameras = [];
  for (let i = 0; i < g.below(4); i++) {
    cameras.push(camera(g.below(5), { updatedAt: g.pick([0, 10, 20]), name: g.pick(['A', 'B', 'ROLL / 2']), removed: g.next() < 0.2 }));
  }
  const unique = [...new Map(cameras.map(c => [c.id, c])).values()];
  const events = [];
  for (let i = 0; i < g.below(8); i++) {
    const kind = g.pick(['recStart', 'recStop', 'tcScan', 'marker', 'linkLost']);
    events.push(event(g.below(12), g.pick([1001, 1002.5, 1003.000001, 1e9 + 0.1]), {
      kind, cameraID: kind === 'marker' && g.next() < 0.5 ? undefined : cameraID(g.below(5)),
      timecode: kind === 'tcScan' ? '10:00:00;12' : undefined, label: kind === 'marker' ? 'A/B "quoted" é' : undefined,
    }));
  }
  return doc({
    events: [...new Map(events.map(e => [e.id, e])).values()], cameras: unique,
    endedAt: g.pick([undefined, 50, 200]), endedForAll: g.pick([undefined, 70]),
    ownerID: g.pick([undefined, 'OWNER-1', 'OWNER-2']), ...fields,
  });
}

test('the desk reads the page\'s logs and writes them back byte for byte', t => {
  const folder = temporaryFolder(t);
  const g = generator(7);
  for (let i = 0; i < 40; i++) {
    const text = encodeDoc(randomDoc(g, { zone: g.pick([undefined, 3600, -16200]), fps: g.pick([{ timebase: 30, ntsc: true }, { timebase: 24, ntsc: false }]) }));
    const merged = deskMerge(folder, [text]);
    assert.equal(merged.status, 0, merged.stderr);
    assert.equal(merged.text, text, `log ${i}`);
  }
});

test('the page reads the desk\'s logs and writes them back byte for byte', t => {
  const folder = temporaryFolder(t);
  deskCommand(['demo', join(folder, 'demo')]);
  const logs = readdirSync(join(folder, 'demo')).filter(f => f.endsWith('.tallyhive'));
  assert.ok(logs.length >= 2);
  for (const file of logs) {
    const text = readFileSync(join(folder, 'demo', file), 'utf8');
    assert.equal(encodeDoc(decodeDoc(text)), text, file);
  }
});

test('combining follows the desk: same result as tallyhive merge for any two logs', t => {
  const folder = temporaryFolder(t);
  const g = generator(11);
  for (let i = 0; i < 40; i++) {
    const a = randomDoc(g), b = randomDoc(g);
    const mine = decodeDoc(encodeDoc(a));
    merge(mine, b);
    const desk = deskMerge(folder, [encodeDoc(a), encodeDoc(b)]);
    assert.equal(desk.status, 0, desk.stderr);
    assert.equal(encodeDoc(mine), desk.text, `pair ${i}`);
  }
});

test('combining laws: twice is once, itself changes nothing, another session changes nothing', () => {
  const g = generator(3);
  for (let i = 0; i < 200; i++) {
    const a = randomDoc(g), b = randomDoc(g);
    const once = structuredClone(a);
    merge(once, b);
    const twice = structuredClone(once);
    merge(twice, b);
    assert.deepEqual(twice, once, 'merging the same log again');
    const self = structuredClone(a);
    merge(self, a);
    assert.deepEqual(self, a, 'merging a log into itself');
    const stranger = structuredClone(a);
    merge(stranger, { ...b, id: 'BBBBBBBB-0000-4000-8000-000000000002', endedAt: 5e9, ownerID: 'X' });
    assert.deepEqual(stranger, a, 'another session');
    const live = structuredClone(a);
    mergeLive(live, b);
    assert.equal(live.endedAt, a.endedAt, 'a live merge keeps its own end');
  }
});

test('the newer camera record wins, a tie keeps this log\'s, and events keep their first contents', () => {
  const mine = doc({ cameras: [camera(1, { name: 'MINE', updatedAt: 10 }), camera(2, { name: 'MINE', updatedAt: 10 })], events: [event(1, 5, { kind: 'marker', label: 'first' })] });
  merge(mine, doc({
    cameras: [camera(1, { name: 'NEWER', updatedAt: 11, removed: true }), camera(2, { name: 'TIE', updatedAt: 10 })],
    events: [event(1, 9, { kind: 'marker', label: 'second' })],
  }));
  assert.deepEqual(mine.cameras.map(c => [c.name, c.removed]), [['NEWER', true], ['MINE', false]]);
  assert.deepEqual(mine.events.map(e => [e.at, e.label]), [[5, 'first']]);
});

test('logs that the desk refuses, the page refuses too, with a reason', t => {
  const folder = temporaryFolder(t);
  const good = JSON.parse(encodeDoc(doc({ cameras: [camera(1)], events: [event(1, 1)] })));
  const edit = f => { const d = structuredClone(good); f(d); return JSON.stringify(d); };
  const cases = [
    ['not JSON', '{"id":'],
    ['a list', '[]'],
    ['no events', edit(d => delete d.events)],
    ['no cameras', edit(d => delete d.cameras)],
    ['null name', edit(d => { d.name = null; })],
    ['no fps', edit(d => delete d.fps)],
    ['fps without ntsc', edit(d => delete d.fps.ntsc)],
    ['timebase with a fraction', edit(d => { d.fps.timebase = 25.5; })],
    ['zone with a fraction', edit(d => { d.zone = 3600.5; })],
    ['an unknown camera kind', edit(d => { d.cameras[0].kind = 'drone'; })],
    ['an unknown link', edit(d => { d.cameras[0].link = 'radio'; })],
    ['a camera without link', edit(d => delete d.cameras[0].link)],
    ['an unknown event kind', edit(d => { d.events[0].kind = 'slate'; })],
    ['an event without at', edit(d => delete d.events[0].at)],
    ['an identity that is no UUID', edit(d => { d.id = 'SESSION'; })],
  ];
  for (const [why, text] of cases) {
    assert.throws(() => decodeDoc(text), LogError, why);
    assert.notEqual(deskMerge(folder, [text]).status, 0, `the desk too: ${why}`);
  }
});

test('missing camera fields read as the desk reads them, and extra keys are dropped', () => {
  const text = `{"cameras":[{"id":"${cameraID(1).toLowerCase()}","name":"A","link":"wifi","kind":null,"future":1}],"events":[],` +
    `"fps":{"ntsc":false,"timebase":25},"id":"${sessionID}","name":"","startedAt":1,"zone":null,"later":{"x":1}}`;
  assert.equal(encodeDoc(decodeDoc(text)),
    `{"cameras":[{"address":"","id":"${cameraID(1)}","kind":"camera","link":"wifi","model":"","name":"A","note":"","ownerID":"","ownerName":"","removed":false,"updatedAt":0}],` +
    `"events":[],"fps":{"ntsc":false,"timebase":25},"id":"${sessionID}","name":"","startedAt":1}`);
});

test('an instant that is not a finite number is never written', () => {
  for (const bad of [NaN, Infinity]) {
    assert.throws(() => encodeDoc(doc({ events: [event(1, bad)] })), LogError);
    assert.throws(() => encodeDoc(doc({ endedAt: bad })), LogError);
  }
});

test('new cameras take the first free letter of their kind, removed names included', () => {
  const cases = [
    [[], 'camera', 'CAM A'],
    [[], 'recorder', 'SOUND A'],
    [['CAM A', 'CAM B'], 'camera', 'CAM C'],
    [['CAM B'], 'camera', 'CAM A'],
    [['cam a '], 'camera', 'CAM B'],
    [['CAM A', 'SOUND A'], 'recorder', 'SOUND B'],
    [Array.from({ length: 26 }, (_, i) => `CAM ${String.fromCharCode(65 + i)}`), 'camera', 'CAM 27'],
  ];
  for (const [names, kind, expected] of cases) {
    const d = doc({ cameras: names.map((name, i) => camera(i, { name, removed: i === 0 })) });
    assert.equal(nextCameraName(d, kind), expected, `${names.join(',')} + ${kind}`);
  }
  const c = newCamera({ kind: 'recorder', name: 'SOUND A', ownerID: 'DEV', ownerName: 'ANNA', at: 5 });
  assert.deepEqual({ ...c, id: undefined }, {
    id: undefined, kind: 'recorder', name: 'SOUND A', model: '', link: 'scan', address: '', ownerID: 'DEV',
    ownerName: 'ANNA', note: '', removed: false, updatedAt: 5,
  });
  assert.match(c.id, /^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$/);
});

test('what the desk does not hold yet is what the phone must send again', () => {
  const own = doc({ cameras: [camera(1, { updatedAt: 20 }), camera(2, { updatedAt: 5 })], events: [event(1, 1), event(2, 2)] });
  // Each row: the desk's documents heard on one connection, in order.
  const cases = [
    [[], [1, 2], [1, 2], 'nothing heard yet'],
    [[doc()], [1, 2], [1, 2], 'an empty desk'],
    [[doc({ cameras: [camera(1, { updatedAt: 19 }), camera(2, { updatedAt: 5 })], events: [event(2, 99, { kind: 'marker' })] })], [1], [1], 'an older record, one event by identity'],
    [[doc({ cameras: [camera(1, { updatedAt: 20 }), camera(2, { updatedAt: 9 })], events: [event(1, 1), event(2, 2)] })], [], [], 'all held'],
    [[doc({ cameras: [camera(1, { updatedAt: 20 })], events: [event(1, 1)] }), doc({ cameras: [camera(2, { updatedAt: 5 })], events: [event(2, 2)] })], [], [], 'two parts that hold it all together'],
    [[doc({ cameras: [camera(1, { updatedAt: 21 })] }), doc({ cameras: [camera(1, { updatedAt: 3 })] })], [1, 2], [2], 'an older record after a newer one does not undo it'],
  ];
  for (const [desks, events, cameras, why] of cases) {
    const heard = nothingHeard();
    for (const desk of desks) hear(heard, desk);
    const missing = undelivered(own, heard);
    assert.deepEqual(missing.events.map(e => e.id), events.map(eventID), why);
    assert.deepEqual(missing.cameras.map(c => c.id), cameras.map(cameraID), why);
    const part = partOf(own, missing);
    assert.deepEqual({ ...part, cameras: [], events: [] }, { ...own, cameras: [], events: [] }, `${why}: the whole header`);
    assert.deepEqual(decodeDoc(encodeDoc(part)), part, `${why}: a session document`);
  }
});

test('ending closes only this phone\'s open recordings, once', () => {
  const d = doc({
    cameras: [camera(1, { ownerID: 'ME' }), camera(2, { ownerID: 'OTHER' }), camera(3, { ownerID: 'ME', removed: true })],
    events: [event(1, 10, { cameraID: cameraID(1) }), event(2, 10, { cameraID: cameraID(2) }), event(3, 10, { cameraID: cameraID(3) })],
  });
  assert.equal(finish(d, 'ME', 50, true), true);
  assert.deepEqual(d.events.filter(e => e.kind === 'linkLost').map(e => [e.cameraID, e.at]), [[cameraID(1), 50]]);
  assert.equal(d.endedAt, 50);
  assert.equal(d.endedForAll, 50);
  assert.equal(finish(d, 'ME', 60, false), false);
  assert.equal(d.events.length, 4);
});

test('a new event has its own identity and the fields given', () => {
  const e = newEvent({ kind: 'tcScan', cameraID: cameraID(1), at: 12.5, timecode: '01:02:03;04' });
  assert.notEqual(e.id, newEvent({ kind: 'tcScan', at: 1 }).id);
  assert.equal(encodeDoc(doc({ events: [e] })).includes(`{"at":12.5,"cameraID":"${cameraID(1)}","id":"${e.id}","kind":"tcScan","timecode":"01:02:03;04"}`), true);
});
