import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ClockSync, bestSample, burstSize, offsetOf } from '../../src/phone_page/clock_sync.js';

// A desk whose clock runs `offset` seconds ahead of the phone's, reached through a network whose
// delays out and back the test chooses per exchange.
function network({ offset, delays }) {
  let phone = 5000;
  const log = [];
  let sync;
  const send = message => {
    log.push(message);
    const [out, back] = delays[(message.id - 1) % delays.length];
    phone += out;
    const at = phone + offset;
    phone += back;
    queueMicrotask(() => sync.answer({ type: 'time', id: message.id, at }));
  };
  sync = new ClockSync({ send, now: () => phone, answerWait: 1e6 });
  return { sync, log, advance: s => { phone += s; } };
}

const settle = () => new Promise(resolve => setTimeout(resolve, 0));

test('the exchange with the smallest round trip sets the offset', async () => {
  // Uneven delays make every exchange but the quick one misjudge the middle of its flight.
  const delays = [[0.050, 0.010], [0.030, 0.090], [0.0015, 0.0015], [0.2, 0.001], [0.02, 0.02], [0.1, 0.1], [0.004, 0.04], [0.3, 0.3]];
  const { sync, log } = network({ offset: 12.345, delays });
  let told = 0;
  sync.onChange = () => told++;
  sync.startBurst();
  await settle();
  assert.equal(log.length, burstSize, 'a burst is eight exchanges');
  assert.deepEqual(log.map(m => m.type), Array(burstSize).fill('time'));
  assert.equal(told, 1);
  assert.ok(Math.abs(sync.offset - 12.345) < 1e-9, `offset ${sync.offset}`);
  assert.ok(Math.abs(sync.roundTrip - 0.003) < 1e-9, `round trip ${sync.roundTrip}`);
  assert.ok(Math.abs(sync.now() - (5000 + delays.flat().reduce((a, b) => a + b) + 12.345)) < 1e-6);
});

test('a reconnection measures again from scratch; answers to another connection count for nothing', async () => {
  const { sync, log } = network({ offset: -3, delays: [[0.01, 0.01]] });
  sync.startBurst();
  sync.drop();
  await settle();
  assert.equal(sync.offset, null, 'answers after the drop are ignored');
  sync.startBurst();
  await settle();
  assert.equal(log.length, 1 + burstSize);
  assert.ok(Math.abs(sync.offset + 3) < 1e-9);
});

test('a lost answer does not stall the burst', async () => {
  let phone = 0;
  const sent = [];
  const sync = new ClockSync({ send: m => sent.push(m), now: () => phone, answerWait: 5 });
  sync.startBurst();
  const deadline = Date.now() + 30000;
  while (sent.length < burstSize && Date.now() < deadline) {
    const m = sent[sent.length - 1];
    if (m.id % 2 === 0) sync.answer({ type: 'time', id: m.id, at: phone + 1 });
    await new Promise(resolve => setTimeout(resolve, 1));
  }
  while (sync.burst && Date.now() < deadline) await new Promise(resolve => setTimeout(resolve, 1));
  assert.equal(sent.length, burstSize);
  assert.equal(sync.offset, 1);
});

test('keep-alive requests and unknown or malformed answers leave the estimate alone', () => {
  const sync = new ClockSync({ send: () => {}, now: () => 10, offset: 2 });
  sync.keepAlive();
  sync.answer({ type: 'time', id: 1, at: 500 });
  for (const m of [{ id: 99, at: 1 }, { id: 2, at: 'x' }, { id: 2, at: NaN }, { id: 2 }]) sync.answer(m);
  assert.equal(sync.offset, 2);
  assert.equal(sync.now(), 12);
});

test('best sample and offset follow the protocol\'s formula', () => {
  const samples = [{ sent: 0, received: 4, at: 102 }, { sent: 10, received: 11, at: 200 }, { sent: 20, received: 23, at: 300 }];
  assert.equal(bestSample(samples), samples[1]);
  assert.equal(offsetOf(samples[1]), 200 - 10.5);
  assert.equal(bestSample([]), null);
});
