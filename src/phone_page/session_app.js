// The phone's side of one live session, without the page: what it logs, what it keeps, what it
// sends and what it takes from the desk. Screens call its operations and draw its state.

import {
  activeCameras, addEvent, decodeDoc, docFromJoin, encodeDoc, finish, hear, markers, mergeLive, newCamera,
  newEvent, nextCameraName, nothingHeard, partOf, undelivered,
} from './session_doc.js';
import { runningTake } from './session_queries.js';
import { randomUuid } from './uuid.js';

export const nameLength = 24;
const volatileWarning = 'This browser keeps nothing on the phone: do not reload the page.';

// The operator's name as the desk lists it: trimmed, at most 24 characters as a reader counts them.
export function operatorNameOf(text) {
  const trimmed = String(text ?? '').trim();
  const segments = typeof Intl.Segmenter === 'function'
    ? Array.from(new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(trimmed), s => s.segment)
    : Array.from(trimmed);
  return segments.slice(0, nameLength).join('').trim();
}

// A file name from the session's name: letters, numbers, spaces and hyphens stay, the rest become
// hyphens, so no file system refuses it.
export function logFileName(doc, operator) {
  const safe = s => Array.from(s, ch => (/[\p{L}\p{N} -]/u.test(ch) ? ch : '-')).join('').trim();
  const parts = [safe(doc.name) || 'Session', safe(operator)].filter(Boolean);
  return `${parts.join(' - ')}.tallyhive`;
}

export async function deviceIdentity(store) {
  let id = await store.get('deviceID');
  if (!id) {
    id = randomUuid();
    await store.put('deviceID', id);
  }
  return id;
}

export class SessionApp {
  // store: get/put of kept values; clock: a ClockSync-like now(); onChange() after every change.
  constructor({ store, join, deviceID, operatorName, doc, cameraID, clock, onChange = () => {} }) {
    Object.assign(this, { store, join, deviceID, operatorName, doc, cameraID, clock, onChange });
    this.heard = nothingHeard();
    this.freshConnection = true;
    this.connection = null;
    this.problem = store.volatile ? volatileWarning : null;
    this.laptopProblem = null;  // why the laptop cannot save, while it cannot
  }

  static async load({ store, join, clock, onChange }) {
    const deviceID = await deviceIdentity(store);
    const operatorName = (await store.get('operatorName')) ?? '';
    const kept = await store.get(`log:${join.id}`);
    let doc = null;
    try {
      doc = kept ? decodeDoc(kept) : null;
    } catch {
      doc = null;
    }
    if (!doc || doc.id !== join.id) doc = docFromJoin(join);
    const cameraID = (await store.get(`camera:${join.id}`)) ?? null;
    return new SessionApp({ store, join, deviceID, operatorName, doc, cameraID, clock, onChange });
  }

  get camera() {
    return this.doc.cameras.find(c => c.id === this.cameraID) ?? null;
  }

  get ended() {
    return this.doc.endedAt !== undefined || this.doc.endedForAll !== undefined;
  }

  // True while this phone may log for its camera.
  get canLog() {
    return !!this.camera && !this.camera.removed && !this.ended;
  }

  get take() {
    return this.camera ? runningTake(this.doc, this.camera.id) : null;
  }

  get pending() {
    return undelivered(this.doc, this.heard).events.length;
  }

  async setOperatorName(text) {
    this.operatorName = operatorNameOf(text);
    await this.remember('operatorName', this.operatorName);
    this.onChange();
  }

  // Operating a camera makes this phone its owner in the log.
  async chooseCamera(id) {
    const camera = this.doc.cameras.find(c => c.id === id && !c.removed);
    if (!camera) return;
    if (camera.ownerID !== this.deviceID || camera.ownerName !== this.operatorName) {
      const updatedAt = Math.max(this.clock.now(), camera.updatedAt + 0.001);
      Object.assign(camera, { ownerID: this.deviceID, ownerName: this.operatorName, updatedAt });
    }
    this.cameraID = id;
    await this.remember(`camera:${this.doc.id}`, id);
    await this.changed();
  }

  async addCamera(kind) {
    const camera = newCamera({
      kind, name: nextCameraName(this.doc, kind), ownerID: this.deviceID, ownerName: this.operatorName,
      at: this.clock.now(),
    });
    this.doc.cameras.push(camera);
    this.cameraID = camera.id;
    await this.remember(`camera:${this.doc.id}`, camera.id);
    await this.changed();
  }

  async leaveCamera() {
    this.cameraID = null;
    await this.remember(`camera:${this.doc.id}`, null);
    this.onChange();
  }

  async toggleRecording(at = this.clock.now()) {
    if (!this.canLog) return;
    await this.log({ kind: this.take ? 'recStop' : 'recStart', cameraID: this.cameraID, at });
  }

  // `at` is the instant the photo's frame was taken, or the press when there is no photo.
  async scan(timecode, at) {
    if (!this.canLog || !timecode) return;
    await this.log({ kind: 'tcScan', cameraID: this.cameraID, at, timecode });
  }

  // A marker without words is numbered as the desk numbers its own: MARK 3 for the third. Returns
  // the label logged, or null when nothing was.
  async marker(label, at = this.clock.now()) {
    if (!this.canLog) return null;
    const text = String(label ?? '').trim() || `MARK ${markers(this.doc).length + 1}`;
    await this.log({ kind: 'marker', cameraID: this.cameraID, at, label: text });
    return text;
  }

  async log(fields) {
    addEvent(this.doc, newEvent(fields));
    await this.changed();
  }

  // Kept on the phone first, then sent: what the desk has not confirmed goes again at the next chance.
  async changed() {
    await this.keep();
    this.sendUndelivered();
    this.onChange();
  }

  // A convenience for the next visit; without it the operator only chooses again.
  async remember(key, value) {
    try {
      await this.store.put(key, value);
    } catch {
      // keep() tells the operator about storage that fails.
    }
  }

  // A phone that cannot store (full, or a private window that refuses) still logs and sends; the
  // operator is told, since a reload would then lose what the laptop has not confirmed.
  async keep() {
    try {
      await this.store.put(`log:${this.doc.id}`, encodeDoc(this.doc));
      this.problem = this.store.volatile ? volatileWarning : null;
    } catch (e) {
      this.problem = `This phone could not keep the log (${e?.name ?? 'storage refused'}): do not reload the page.`;
    }
  }

  // The whole log by default; the desk combines any part of it by identity.
  send(doc = this.doc) {
    if (!this.connection?.connected) return;
    try {
      this.connection.sendDocument(encodeDoc(doc));
    } catch {
      // An unencodable log is never sent; it cannot arise from what the page logs.
    }
  }

  // Only what the desk has not been heard to hold, if anything.
  sendUndelivered() {
    const missing = undelivered(this.doc, this.heard);
    if (missing.events.length > 0 || missing.cameras.length > 0) this.send(partOf(this.doc, missing));
  }

  attach(connection) {
    this.connection = connection;
  }

  // The laptop's word on saving: its reason while it cannot save the session, null once it can.
  laptopSaving(problem) {
    this.laptopProblem = problem === null || problem === undefined ? null : String(problem);
    this.onChange();
  }

  // What the phone shows while the laptop cannot save, or null. The log is on the phone either way;
  // it outlives a reload only where the browser keeps it.
  savingAlert() {
    if (this.laptopProblem === null) return null;
    const why = this.laptopProblem.trim().replace(/[.\s]+$/, '');
    const cannot = `The laptop cannot save the session${why ? ` (${why})` : ''}.`;
    const keep = this.problem
      ? 'Keep this page open and do not reload it: this phone holds the session\'s log only in this page.'
      : 'Keep this page open: this phone keeps the session\'s log.';
    return { title: 'THE LAPTOP CANNOT SAVE', text: `${cannot} ${keep} DOWNLOAD LOG saves a copy.` };
  }

  // A new connection, perhaps to a desk restarted from its automatic copy: what it held before
  // counts no more once its first document, the whole of what it holds now, has come. Its desk
  // says at once if it cannot save.
  welcomed() {
    this.laptopProblem = null;
    this.freshConnection = true;
    this.clock.startBurst();
    this.send();
    this.onChange();
  }

  async receiveDocument(text) {
    let desk;
    try {
      desk = decodeDoc(text);
    } catch {
      return;
    }
    if (desk.id !== this.doc.id) return;
    if (this.freshConnection) this.heard = nothingHeard();
    this.freshConnection = false;
    hear(this.heard, desk);
    const endedBefore = this.doc.endedForAll !== undefined;
    mergeLive(this.doc, desk);
    // The owner ended the session for everyone: this phone ends its own log and sends it once more.
    // The ended log goes even when the desk has been heard to hold every event: it is what the desk
    // waits for before it closes.
    const ending = !endedBefore && this.doc.endedForAll !== undefined &&
      finish(this.doc, this.deviceID, this.clock.now(), false);
    await this.keep();
    if (ending) this.send(partOf(this.doc, undelivered(this.doc, this.heard)));
    else this.sendUndelivered();
    this.onChange();
  }

  // Once the link has closed for good after the end with events the desk never held, what the
  // phone says instead of a quiet end; null otherwise.
  endAlert(closedForGood) {
    if (!closedForGood || !this.ended) return null;
    const missing = this.pending;
    if (missing === 0) return null;
    return {
      title: 'NOT DELIVERED: KEEP YOUR LOG',
      text: `The laptop did not confirm this phone's last ${missing === 1 ? 'event' : `${missing} events`}. ` +
        'DOWNLOAD LOG saves the whole log: give that file to whoever runs the laptop.',
    };
  }

  downloadText() {
    return encodeDoc(this.doc);
  }

  others() {
    return activeCameras(this.doc).filter(c => c.id !== this.cameraID);
  }
}
