import { test } from 'node:test';
import assert from 'node:assert/strict';
import { deskMerge, manualClock, memoryStore, recordingConnection, temporaryFolder } from './support.mjs';
import { SessionApp, logFileName, operatorNameOf } from '../../src/phone_page/session_app.js';
import { decodeDoc, encodeDoc } from '../../src/phone_page/session_doc.js';

const join = {
  id: 'AAAAAAAA-0000-4000-8000-000000000001', name: 'DAY 1', fps: { timebase: 30, ntsc: true },
  startedAt: 1772870000.5, zone: 3600, ownerID: 'DE5C0000-0000-4000-8000-000000000000',
};

async function phone(store = memoryStore(), clock = manualClock()) {
  const app = await SessionApp.load({ store, join, clock });
  const connection = recordingConnection();
  app.attach(connection);
  return { app, store, clock, connection };
}

const lastSent = connection => decodeDoc(connection.sent[connection.sent.length - 1]);

test('a take, a scan and a marker become the log the desk reads', async t => {
  const { app, clock, connection } = await phone();
  await app.setOperatorName('  Anna Lindqvist  ');
  await app.addCamera('camera');
  clock.t += 1;
  await app.toggleRecording();
  clock.t += 2;
  await app.scan('10:00:03;12', clock.t - 0.25);
  await app.marker('  good take ');
  clock.t += 60;
  assert.equal(app.take?.start, 1772870400.25 + 1, 'the running take');
  await app.toggleRecording();
  const sent = lastSent(connection);
  assert.deepEqual(sent.cameras.map(c => [c.name, c.kind, c.link, c.ownerID, c.ownerName]),
    [['CAM A', 'camera', 'scan', app.deviceID, 'Anna Lindqvist']]);
  assert.deepEqual(sent.events.map(e => [e.kind, e.at - 1772870400.25, e.timecode, e.label]), [
    ['recStart', 1, undefined, undefined],
    ['tcScan', 2.75, '10:00:03;12', undefined],
    ['marker', 3, undefined, 'good take'],
    ['recStop', 63, undefined, undefined],
  ]);
  assert.ok(sent.events.every(e => e.cameraID === sent.cameras[0].id));
  assert.equal(sent.zone, 3600);
  assert.equal(sent.ownerID, join.ownerID);
  const folder = temporaryFolder(t);
  const alone = deskMerge(folder, [app.downloadText()]);
  assert.equal(alone.status, 0, alone.stderr);
  assert.equal(alone.text, app.downloadText(), 'the downloaded log is what tallyhive merge writes');
  const empty = encodeDoc({ ...decodeDoc(app.downloadText()), cameras: [], events: [] });
  const added = deskMerge(folder, [empty, app.downloadText()]);
  assert.equal(added.text, app.downloadText());
  assert.match(added.stderr, /CAM A is new to this session, with 1 recording and 1 timecode scan\./);
  assert.match(added.stderr, /Added 1 marker\./);
});

test('a marker without words is numbered as the desk numbers its own', async () => {
  const { app, connection, clock } = await phone();
  await app.setOperatorName('H');
  await app.addCamera('camera');
  const desk = decodeDoc(app.downloadText());
  desk.events.push({ id: 'EEEEEEEE-0000-4000-8000-000000000001', kind: 'marker', at: 1, label: 'MARK 1' });
  await app.receiveDocument(encodeDoc(desk));
  assert.equal(await app.marker('   '), 'MARK 2');
  clock.t += 1;
  assert.equal(await app.marker(undefined), 'MARK 3');
  assert.deepEqual(lastSent(connection).events.map(e => e.label), ['MARK 2', 'MARK 3'],
    'what the desk sent is not sent back');
});

test('nothing is logged without a camera, for a camera taken out, or after the end', async () => {
  const { app, connection } = await phone();
  await app.toggleRecording();
  await app.marker('x');
  assert.equal(app.doc.events.length, 0, 'no camera chosen');
  await app.addCamera('recorder');
  const desk = decodeDoc(app.downloadText());
  desk.cameras[0] = { ...desk.cameras[0], removed: true, updatedAt: desk.cameras[0].updatedAt + 1 };
  await app.receiveDocument(encodeDoc(desk));
  assert.equal(app.canLog, false);
  await app.toggleRecording();
  await app.scan('10:00:00:00', 1);
  assert.equal(app.doc.events.length, 0, 'camera taken out');
  assert.ok(connection.sent.length >= 1);
});

test('the phone keeps what the desk has not confirmed, and sends it again until it does', async () => {
  const { app, connection, store, clock } = await phone();
  await app.setOperatorName('B');
  await app.addCamera('camera');
  await app.toggleRecording();
  connection.connected = false;
  clock.t += 5;
  await app.marker('offline');
  assert.equal(app.pending, 2, 'the start and the marker are still only here');

  // The page is reloaded: what it logged comes back from the phone's storage.
  const again = await phone(store, clock);
  assert.equal(again.app.cameraID, app.cameraID);
  assert.deepEqual(again.app.doc, app.doc);
  again.app.welcomed();
  assert.deepEqual(lastSent(again.connection), app.doc, 'the whole log is sent at connection');

  // A desk document without the marker makes the page send again; one with everything does not.
  const withoutMarker = structuredClone(app.doc);
  withoutMarker.events = withoutMarker.events.filter(e => e.kind !== 'marker');
  const before = again.connection.sent.length;
  await again.app.receiveDocument(encodeDoc(withoutMarker));
  assert.equal(again.connection.sent.length, before + 1);
  assert.equal(again.app.pending, 1);
  await again.app.receiveDocument(encodeDoc(app.doc));
  assert.equal(again.connection.sent.length, before + 1, 'the desk holds it all: nothing to send');
  assert.equal(again.app.pending, 0);
});

test('the desk sends parts: the phone sends only what none of them held, and starts afresh on a new connection', async () => {
  const { app, connection, clock } = await phone();
  await app.setOperatorName('P');
  await app.addCamera('camera');
  await app.toggleRecording();
  clock.t += 1;
  await app.marker('one');
  app.welcomed();
  const [start, marker] = app.doc.events;
  const part = events => encodeDoc({ ...decodeDoc(app.downloadText()), cameras: [], events });
  const sent = () => connection.sent.length;

  await app.receiveDocument(encodeDoc(decodeDoc(app.downloadText())));
  assert.equal(app.pending, 0, 'the whole log came back');
  const before = sent();
  await app.receiveDocument(part([]));
  assert.equal(sent(), before, 'a part without our events takes nothing back');
  assert.equal(app.pending, 0);

  clock.t += 1;
  await app.marker('two');
  assert.deepEqual(lastSent(connection).events.map(e => e.label), ['two'], 'only the new marker');
  assert.deepEqual(lastSent(connection).cameras, [], 'the camera is held already');

  // A desk restarted from an older copy: its first document lacks the marker.
  app.welcomed();
  assert.deepEqual(lastSent(connection), app.doc, 'the whole log at connection');
  await app.receiveDocument(part([start]));
  assert.deepEqual(lastSent(connection).events.map(e => e.label), ['one', 'two']);
  assert.equal(app.pending, 2);
  await app.receiveDocument(part([marker]));
  assert.equal(app.pending, 1, 'parts add up');
});

test('the desk\'s documents are merged in; another session\'s and undecodable ones are ignored', async () => {
  const { app, connection } = await phone();
  const desk = decodeDoc(app.downloadText());
  desk.cameras.push({ id: 'CCCCCCCC-0000-4000-8000-000000000009', kind: 'camera', name: 'CAM A', model: 'FX6', link: 'bluetooth', address: '', ownerID: 'OTHER', ownerName: 'C', note: '', removed: false, updatedAt: 3 });
  desk.events.push({ id: 'EEEEEEEE-0000-4000-8000-000000000001', kind: 'marker', at: 1772870001, label: 'from the laptop' });
  await app.receiveDocument(encodeDoc({ ...desk, id: 'BBBBBBBB-0000-4000-8000-000000000002' }));
  await app.receiveDocument('{"not":"a log"}');
  assert.equal(app.doc.cameras.length, 0);
  await app.receiveDocument(encodeDoc(desk));
  assert.deepEqual(app.doc.events.map(e => e.label), ['from the laptop']);
  assert.equal(app.others().length, 1);
  await app.setOperatorName('D');
  await app.addCamera('camera');
  assert.equal(app.camera.name, 'CAM B', 'the desk\'s CAM A is taken');
  assert.equal(connection.sent.length, 1);
});

test('choosing a camera makes this phone its owner with a newer record', async () => {
  const { app, connection, clock } = await phone();
  const desk = decodeDoc(app.downloadText());
  desk.cameras.push({ id: 'CCCCCCCC-0000-4000-8000-000000000009', kind: 'camera', name: 'CAM A', model: '', link: 'scan', address: '', ownerID: 'OTHER', ownerName: 'C', note: '', removed: false, updatedAt: clock.t + 100 });
  await app.receiveDocument(encodeDoc(desk));
  await app.setOperatorName('Dora');
  await app.chooseCamera(desk.cameras[0].id);
  const mine = lastSent(connection).cameras[0];
  assert.equal(mine.ownerID, app.deviceID);
  assert.equal(mine.ownerName, 'Dora');
  assert.ok(mine.updatedAt > desk.cameras[0].updatedAt, 'newer than the desk\'s record, so it wins the merge');
});

test('the end for everyone ends the phone\'s log, closing its open take at that moment', async () => {
  const { app, connection, clock } = await phone();
  await app.setOperatorName('E');
  await app.addCamera('camera');
  await app.toggleRecording();
  const desk = decodeDoc(app.downloadText());
  desk.endedForAll = clock.t + 10;
  desk.endedAt = clock.t + 10;
  clock.t += 11;
  await app.receiveDocument(encodeDoc(desk));
  const sent = lastSent(connection);
  assert.deepEqual(sent.events.map(e => e.kind), ['linkLost'], 'the desk holds the start already');
  assert.equal(sent.endedAt, clock.t);
  assert.equal(app.doc.events.length, 2);
  assert.equal(app.canLog, false);
  await app.marker('late');
  assert.equal(app.doc.events.length, 2);
});

test('the end is answered with the ended log even when the desk holds every event already', async () => {
  const { app, connection, clock } = await phone();
  await app.setOperatorName('E');
  await app.addCamera('camera');
  await app.marker('M');
  const desk = decodeDoc(app.downloadText());
  app.welcomed();
  await app.receiveDocument(encodeDoc(desk));
  const before = connection.sent.length;
  desk.endedForAll = clock.t + 1;
  clock.t += 2;
  await app.receiveDocument(encodeDoc(desk));
  assert.equal(connection.sent.length, before + 1, 'the desk waits for it');
  const sent = lastSent(connection);
  assert.equal(sent.endedAt, clock.t);
  assert.deepEqual(sent.events, []);
  assert.equal(app.endAlert(true), null, 'everything was confirmed');
});

test('a link closed for good after the end with events unconfirmed says to keep the log', async () => {
  const { app, clock } = await phone();
  await app.setOperatorName('E');
  await app.addCamera('camera');
  await app.toggleRecording();
  assert.equal(app.endAlert(true), null, 'not ended');
  const desk = { ...decodeDoc(app.downloadText()), cameras: [], events: [], endedForAll: clock.t + 1 };
  clock.t += 2;
  await app.receiveDocument(encodeDoc(desk));
  assert.equal(app.endAlert(false), null, 'still linked: it may yet be confirmed');
  const alert = app.endAlert(true);
  assert.equal(alert.title, 'NOT DELIVERED: KEEP YOUR LOG');
  assert.match(alert.text, /last 2 events\. DOWNLOAD LOG saves the whole log/);
});

test('names and file names', () => {
  const cases = [
    ['  Anna  ', 'Anna'],
    ['ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'ABCDEFGHIJKLMNOPQRSTUVWX'],
    ['👩🏽‍🎤'.repeat(30), '👩🏽‍🎤'.repeat(24)],
    ['', ''],
  ];
  for (const [given, kept] of cases) assert.equal(operatorNameOf(given), kept, given);
  assert.equal(logFileName({ name: 'DAY 2 / A:B' }, 'Anna'), 'DAY 2 - A-B - Anna.tallyhive');
  assert.equal(logFileName({ name: '' }, ''), 'Session.tallyhive');
});

test('a phone that cannot store still logs and sends, and says so', async () => {
  const store = memoryStore();
  const { app, connection } = await phone(store);
  await app.setOperatorName('F');
  store.put = async () => { throw Object.assign(new Error('full'), { name: 'QuotaExceededError' }); };
  await app.addCamera('camera');
  await app.toggleRecording();
  assert.deepEqual(lastSent(connection).events.map(e => e.kind), ['recStart']);
  assert.match(app.problem, /could not keep the log \(QuotaExceededError\)/);
});

test('a browser that keeps nothing is named as such before anything is logged', async () => {
  const { memoryStore: volatileStore } = await import('../../src/phone_page/storage.js');
  const app = await SessionApp.load({ store: volatileStore(), join, clock: manualClock() });
  assert.match(app.problem, /keeps nothing on the phone/);
  await app.setOperatorName('G');
  await app.addCamera('camera');
  assert.match(app.problem, /keeps nothing on the phone/, 'still after logging');
});

test('while the laptop cannot save, the phone says so and what to do, in words true of this browser', async () => {
  const cases = [
    ['a browser that keeps the log', memoryStore(), /Keep this page open: this phone keeps the session's log\./],
    ['a private window that keeps nothing', { ...memoryStore(), volatile: true }, /do not reload it: this phone holds the session's log only in this page\./],
  ];
  for (const [why, store, keep] of cases) {
    const { app } = await phone(store);
    assert.equal(app.savingAlert(), null, why);
    app.laptopSaving('No space left on device');
    const alert = app.savingAlert();
    assert.equal(alert.title, 'THE LAPTOP CANNOT SAVE', why);
    assert.match(alert.text, /^The laptop cannot save the session \(No space left on device\)\. /, why);
    assert.match(alert.text, keep, why);
    assert.match(alert.text, /DOWNLOAD LOG saves a copy\.$/, why);
    // It lasts through a lost link, whose laptop may be down; it goes when the laptop says it saves,
    // or when a new connection's laptop has not said it cannot.
    app.laptopSaving(null);
    assert.equal(app.savingAlert(), null, why);
    app.laptopSaving('Not a directory');
    app.welcomed();
    assert.equal(app.savingAlert(), null, why);
  }
});

test('a failing store makes the saving alert say the log is only in this page', async () => {
  const store = memoryStore();
  const { app } = await phone(store);
  store.put = async () => { throw Object.assign(new Error('full'), { name: 'QuotaExceededError' }); };
  await app.setOperatorName('Q');
  await app.addCamera('camera');
  assert.match(app.problem, /QuotaExceededError/);
  app.laptopSaving('No space left on device.');
  assert.match(app.savingAlert().text, /^The laptop cannot save the session \(No space left on device\)\. Keep this page open and do not reload it/);
});
