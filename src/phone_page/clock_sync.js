// The session clock on the phone: the desk keeps it, the page estimates its offset from timed
// exchanges. Of a burst of exchanges the one with the smallest round trip wins, since its answer
// can have been made least far from the middle of its flight.

export const burstSize = 8;

// This phone's own clock in seconds since 1970, as finely as the browser gives it.
export function localSeconds() {
  return (performance.timeOrigin + performance.now()) / 1000;
}

// sample: {sent, received, at}, sent and received on this phone's clock, at on the session clock.
export function bestSample(samples) {
  let best = null;
  for (const s of samples) {
    if (!best || s.received - s.sent < best.received - best.sent) best = s;
  }
  return best;
}

export function offsetOf(sample) {
  return sample.at - (sample.sent + sample.received) / 2;
}

export class ClockSync {
  // send(message) puts a time request on the wire; onChange() is told of every new estimate. An
  // answer not back within answerWait milliseconds is given up, so a lost one cannot stall a burst.
  constructor({ send, onChange = () => {}, now = localSeconds, offset = null, answerWait = 3000 }) {
    this.answerWait = answerWait;
    this.send = send;
    this.onChange = onChange;
    this.local = now;
    this.offset = offset;
    this.roundTrip = null;
    this.nextId = 1;
    this.pending = new Map();
    this.burst = null;
  }

  // Session-clock now; this phone's own clock until the first estimate.
  now() {
    return this.local() + (this.offset ?? 0);
  }

  // The session-clock instant of a moment this page timed with performance.now(), such as the
  // capture of a camera frame.
  atPerformance(milliseconds) {
    return (performance.timeOrigin + milliseconds) / 1000 + (this.offset ?? 0);
  }

  get synchronised() {
    return this.roundTrip !== null;
  }

  startBurst() {
    this.burst = { samples: [], left: burstSize };
    this.requestNext();
  }

  // A lone request that keeps the connection alive; its answer adds nothing to the estimate.
  keepAlive() {
    this.request(false);
  }

  requestNext() {
    if (!this.burst) return;
    if (this.burst.left === 0) return this.finishBurst();
    this.burst.left--;
    this.request(true);
  }

  request(forBurst) {
    const id = this.nextId++;
    const timer = forBurst ? setTimeout(() => { this.pending.delete(id); this.requestNext(); }, this.answerWait) : null;
    this.pending.set(id, { sent: this.local(), forBurst, timer });
    this.send({ type: 'time', id });
  }

  answer(message) {
    const received = this.local();
    const request = this.pending.get(message.id);
    if (!request || typeof message.at !== 'number' || !Number.isFinite(message.at)) return;
    this.pending.delete(message.id);
    clearTimeout(request.timer);
    if (!request.forBurst || !this.burst) return;
    this.burst.samples.push({ sent: request.sent, received, at: message.at });
    this.requestNext();
  }

  finishBurst() {
    const best = bestSample(this.burst.samples);
    this.burst = null;
    if (!best) return;
    this.offset = offsetOf(best);
    this.roundTrip = best.received - best.sent;
    this.onChange();
  }

  // The connection went: answers still due will never come.
  drop() {
    for (const request of this.pending.values()) clearTimeout(request.timer);
    this.pending.clear();
    this.burst = null;
  }
}
