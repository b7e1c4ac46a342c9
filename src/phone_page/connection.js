// The live link to the desk: one WebSocket, whose challenge the hello answers with the proof that
// this phone holds the join secret, reopened after a loss with a growing wait, and every close
// explained in words the operator can act on.

const closeTexts = {
  4000: 'Say hello first.',
  4001: 'This code is for another session.',
  4002: 'The log could not be read.',
  4003: 'A message was too large.',
  4004: 'Too many messages.',
  4005: 'The laptop has too many phones connected.',
  4006: 'The session has ended.',
  4007: 'Scan the code on the laptop again.',
  1001: 'The laptop closed the session.',
};

// Closes after which trying again cannot help: the same hello would be refused again.
const finalCodes = new Set([4001, 4006, 4007]);
const noProofText = 'This browser cannot prove it was given the code: open the link in the phone\'s own browser.';

export function closeText(code, reason) {
  if (reason) return reason;
  return closeTexts[code] ?? 'Lost the connection to the laptop.';
}

export function isFinalClose(code) {
  return finalCodes.has(code);
}

// Waits before the attempt after `failures` failed ones: 0.5 s doubling to at most 15 s.
export function retryDelay(failures) {
  return Math.min(15000, 500 * 2 ** Math.min(failures, 5));
}

export function socketUrl(location) {
  return `wss://${location.host}/tallyhive/ws`;
}

export class Connection {
  // hello(nonce) gives (or promises) the hello answering the desk's challenge; handlers:
  // onWelcome(), onDocument(text), onTime(message), onSaving(problem or null), and
  // onState({state, reason}) with state "connecting", "connected", "waiting" or "closed".
  constructor({ url, hello, onWelcome, onDocument, onTime, onSaving = () => {}, onState, makeSocket = u => new WebSocket(u) }) {
    Object.assign(this, { url, hello, onWelcome, onDocument, onTime, onSaving, onState, makeSocket });
    this.failures = 0;
    this.socket = null;
    this.welcomed = false;
    this.challenged = false;
    this.stopped = false;
    this.retryTimer = null;
    this.answering = null;  // the hello on its way, for whoever waits for it
  }

  get connected() {
    return this.welcomed && this.socket?.readyState === 1;
  }

  open() {
    if (this.stopped) return;
    clearTimeout(this.retryTimer);
    this.welcomed = false;
    this.challenged = false;
    this.onState({ state: 'connecting' });
    const socket = this.makeSocket(this.url);
    socket.binaryType = 'arraybuffer';
    this.socket = socket;
    // The desk speaks first, with the challenge the hello answers.
    socket.onmessage = m => this.received(m.data, socket);
    socket.onclose = e => this.closed(socket, e.code, e.reason);
  }

  received(data, socket = this.socket) {
    if (typeof data === 'string') {
      let message;
      try {
        message = JSON.parse(data);
      } catch {
        return;
      }
      if (message?.type === 'challenge') {
        if (!this.challenged && !this.welcomed) {
          this.challenged = true;
          this.answering = this.answer(socket, String(message.nonce ?? ''));
        }
      } else if (message?.type === 'welcome') {
        this.welcomed = true;
        this.failures = 0;
        this.onState({ state: 'connected' });
        this.onWelcome();
      } else if (message?.type === 'time') {
        this.onTime(message);
      } else if (message?.type === 'saving' && this.welcomed) {
        this.onSaving(typeof message.problem === 'string' ? message.problem : null);
      }
      return;
    }
    this.onDocument(new TextDecoder().decode(data));
  }

  async answer(socket, nonce) {
    let hello;
    try {
      hello = await this.hello(nonce);
    } catch {
      // No WebCrypto, or no secret: no hello this browser could send would be let in.
      if (socket !== this.socket) return;
      this.stopped = true;
      this.socket = null;
      socket.close();
      this.onState({ state: 'closed', reason: noProofText });
      return;
    }
    if (socket === this.socket && socket.readyState === 1) socket.send(JSON.stringify(hello));
  }

  closed(socket, code, reason) {
    if (socket !== this.socket) return;
    this.socket = null;
    this.welcomed = false;
    this.challenged = false;
    const text = closeText(code, reason);
    if (this.stopped || isFinalClose(code)) {
      this.stopped = true;
      this.onState({ state: 'closed', reason: text, code });
      return;
    }
    const wait = retryDelay(this.failures++);
    this.onState({ state: 'waiting', reason: text, code, retryAt: Date.now() + wait });
    this.retryTimer = setTimeout(() => this.open(), wait);
  }

  // Try at once, as when the phone comes back online or the page becomes visible again.
  retryNow() {
    if (!this.socket && !this.stopped) this.open();
  }

  sendText(message) {
    if (this.socket?.readyState === 1) this.socket.send(JSON.stringify(message));
  }

  sendDocument(text) {
    if (!this.connected) return false;
    this.socket.send(new TextEncoder().encode(text));
    return true;
  }
}
