import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Connection, closeText, retryDelay, socketUrl } from '../../src/phone_page/connection.js';

class FakeSocket {
  constructor(url) { this.url = url; this.readyState = 0; this.sent = []; FakeSocket.made.push(this); }
  send(data) { this.sent.push(data); }
  open() { this.readyState = 1; this.onopen?.(); }
  close(code, reason = '') { this.readyState = 3; this.onclose({ code, reason }); }
}
FakeSocket.made = [];

const challenge = '{"nonce":"Q2hhbGxlbmdlLTAwMDE","type":"challenge"}';

function connection(hello = async nonce => ({ type: 'hello', session: 'S', name: 'N', device: 'D', proof: `P(${nonce})` })) {
  FakeSocket.made = [];
  const seen = { states: [], documents: [], welcomes: 0, times: [], saving: [] };
  const c = new Connection({
    url: 'wss://laptop:8443/tallyhive/ws',
    hello,
    onWelcome: () => seen.welcomes++,
    onDocument: text => seen.documents.push(text),
    onTime: m => seen.times.push(m),
    onSaving: problem => seen.saving.push(problem),
    onState: s => seen.states.push(s),
    makeSocket: url => new FakeSocket(url),
  });
  return { c, seen };
}

// Opens the connection's socket and answers the desk's challenge; the socket.
async function challenged(c) {
  c.open();
  const socket = FakeSocket.made[FakeSocket.made.length - 1];
  socket.open();
  socket.onmessage({ data: challenge });
  await c.answering;
  return socket;
}

test('answers the desk\'s challenge with the hello, counts as connected only once welcomed, and hands on documents and times', async () => {
  const { c, seen } = connection();
  c.open();
  const socket = FakeSocket.made[0];
  socket.open();
  assert.deepEqual(socket.sent, [], 'nothing before the desk\'s challenge');
  socket.onmessage({ data: challenge });
  await c.answering;
  // A second challenge on the same socket is not answered.
  socket.onmessage({ data: '{"nonce":"other","type":"challenge"}' });
  await c.answering;
  assert.deepEqual(socket.sent.map(s => JSON.parse(s)),
    [{ type: 'hello', session: 'S', name: 'N', device: 'D', proof: 'P(Q2hhbGxlbmdlLTAwMDE)' }]);
  assert.equal(c.connected, false);
  assert.equal(c.sendDocument('{}'), false, 'no document before the welcome');
  socket.onmessage({ data: '{"type":"welcome","session":"S"}' });
  assert.equal(c.connected, true);
  socket.onmessage({ data: new TextEncoder().encode('{"id":"é"}').buffer });
  socket.onmessage({ data: '{"type":"time","id":3,"at":5.5}' });
  socket.onmessage({ data: 'garbage' });
  assert.equal(c.sendDocument('{"a":1}'), true);
  assert.ok(socket.sent[1] instanceof Uint8Array, 'documents go as binary frames');
  assert.deepEqual(seen.documents, ['{"id":"é"}']);
  assert.deepEqual(seen.times, [{ type: 'time', id: 3, at: 5.5 }]);
  assert.equal(seen.welcomes, 1);
});

test('a lost link is tried again after a wait; a final close is not', async () => {
  const cases = [
    [1006, '', false, 'Lost the connection to the laptop.'],
    [1001, '', false, 'The laptop closed the session.'],
    [4002, 'The log could not be read: "id" is missing', false, 'The log could not be read: "id" is missing'],
    [4005, '', false, 'The laptop has too many phones connected.'],
    [4001, 'This code is for another session.', true, 'This code is for another session.'],
    [4006, '', true, 'The session has ended.'],
    [4007, 'Scan the code on the laptop again.', true, 'Scan the code on the laptop again.'],
    [4007, '', true, 'Scan the code on the laptop again.'],
  ];
  for (const [code, reason, final, text] of cases) {
    const { c, seen } = connection();
    await challenged(c);
    FakeSocket.made[0].close(code, reason);
    const last = seen.states[seen.states.length - 1];
    assert.equal(last.state, final ? 'closed' : 'waiting', `close ${code}`);
    assert.equal(last.reason, text, `close ${code}`);
    if (!final) {
      c.retryNow();
      assert.equal(FakeSocket.made.length, 2, `close ${code} opens again`);
      clearTimeout(c.retryTimer);
    } else {
      c.retryNow();
      assert.equal(FakeSocket.made.length, 1, `close ${code} stays closed`);
    }
  }
});

test('waits grow from half a second to at most fifteen, and a welcome starts them over', () => {
  assert.deepEqual([0, 1, 2, 3, 4, 5, 6, 50].map(retryDelay), [500, 1000, 2000, 4000, 8000, 15000, 15000, 15000]);
  const { c } = connection();
  c.open();
  FakeSocket.made[0].close(1006);
  c.retryNow();
  FakeSocket.made[1].close(1006);
  assert.equal(c.failures, 2);
  c.retryNow();
  FakeSocket.made[2].open();
  FakeSocket.made[2].onmessage({ data: '{"type":"welcome"}' });
  assert.equal(c.failures, 0);
  clearTimeout(c.retryTimer);
});

test('each new socket waits for a challenge of its own', async () => {
  const { c } = connection();
  await challenged(c);
  FakeSocket.made[0].close(1006);
  c.retryNow();
  const second = FakeSocket.made[1];
  second.open();
  assert.deepEqual(second.sent, []);
  second.onmessage({ data: '{"nonce":"Rm9vYmFy","type":"challenge"}' });
  await c.answering;
  assert.equal(JSON.parse(second.sent[0]).proof, 'P(Rm9vYmFy)');
  clearTimeout(c.retryTimer);
});

test('a browser that cannot make the proof says so and does not try again', async () => {
  const { c, seen } = connection(async () => { throw new Error('no WebCrypto'); });
  const socket = await challenged(c);
  assert.deepEqual(socket.sent, []);
  assert.equal(socket.readyState, 3, 'its socket closed');
  const last = seen.states[seen.states.length - 1];
  assert.equal(last.state, 'closed');
  assert.match(last.reason, /cannot prove it was given the code/);
  c.retryNow();
  assert.equal(FakeSocket.made.length, 1);
});

test('the laptop\'s word on saving is handed on once welcomed', async () => {
  const { c, seen } = connection();
  const socket = await challenged(c);
  socket.onmessage({ data: '{"problem":"too early","type":"saving"}' });
  socket.onmessage({ data: '{"session":"S","type":"welcome"}' });
  socket.onmessage({ data: '{"problem":"No space left on device","type":"saving"}' });
  socket.onmessage({ data: '{"type":"saving"}' });
  socket.onmessage({ data: '{"problem":7,"type":"saving"}' });
  assert.deepEqual(seen.saving, ['No space left on device', null, null]);
});

test('the socket is on the page\'s own origin', () => {
  assert.equal(socketUrl({ host: '192.168.1.20:8443' }), 'wss://192.168.1.20:8443/tallyhive/ws');
  assert.equal(closeText(4999, ''), 'Lost the connection to the laptop.');
});
