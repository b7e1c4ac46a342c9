// The session log: its JSON form byte for byte as the desk writes and reads it, new records, and
// combining a second log of the same session into this one (a union by identity, the newer camera
// record winning).

import { isUuid, randomUuid } from './uuid.js';
import { clips } from './session_queries.js';

export class LogError extends Error {}

const cameraKinds = ['camera', 'recorder'];
const cameraLinks = ['bluetooth', 'wifi', 'scan'];
const eventKinds = ['recStart', 'recStop', 'tcScan', 'marker', 'linkLost'];

const present = v => v !== undefined && v !== null;

function instant(value) {
  if (!Number.isFinite(value)) throw new LogError('an instant is not a finite number');
  return value;
}

// Keys in ascending order, optional ones only when present: the desk compares documents by their
// bytes' meaning, and saves them as they arrive.
function cameraObject(c) {
  return {
    address: c.address, id: c.id, kind: c.kind, link: c.link, model: c.model, name: c.name, note: c.note,
    ownerID: c.ownerID, ownerName: c.ownerName, removed: c.removed, updatedAt: instant(c.updatedAt),
  };
}

function eventObject(e) {
  const o = { at: instant(e.at) };
  if (present(e.cameraID)) o.cameraID = e.cameraID;
  o.id = e.id;
  o.kind = e.kind;
  if (present(e.label)) o.label = e.label;
  if (present(e.timecode)) o.timecode = e.timecode;
  return o;
}

function docObject(d) {
  const o = { cameras: d.cameras.map(cameraObject) };
  if (present(d.endedAt)) o.endedAt = instant(d.endedAt);
  if (present(d.endedForAll)) o.endedForAll = instant(d.endedForAll);
  o.events = d.events.map(eventObject);
  o.fps = { ntsc: d.fps.ntsc, timebase: d.fps.timebase };
  o.id = d.id;
  o.name = d.name;
  if (present(d.ownerID)) o.ownerID = d.ownerID;
  o.startedAt = instant(d.startedAt);
  if (present(d.zone)) o.zone = d.zone;
  return o;
}

// The compact JSON text, with every "/" written "\/" as the format asks. Throws LogError on an
// instant that is not finite: nothing is then stored or sent.
export function encodeDoc(doc) {
  // A "/" can only stand inside a string here, so replacing it in the whole text is exact.
  return JSON.stringify(docObject(doc)).replace(/\//g, '\\/');
}

function required(object, key) {
  if (!present(object[key])) throw new LogError(`"${key}" is missing`);
  return object[key];
}

function text(value, key) {
  if (typeof value !== 'string') throw new LogError(`"${key}" is not a text`);
  return value;
}

function optionalText(object, key) {
  return present(object[key]) ? text(object[key], key) : undefined;
}

function number(value, key) {
  if (typeof value !== 'number') throw new LogError(`"${key}" is not a number`);
  return value;
}

function integer(value, key) {
  if (!Number.isInteger(value)) throw new LogError(`"${key}" is not a whole number`);
  return value;
}

function boolean(value, key) {
  if (typeof value !== 'boolean') throw new LogError(`"${key}" is not true or false`);
  return value;
}

function uuid(value, key) {
  if (!isUuid(value)) throw new LogError(`"${key}" is not an identity`);
  return value.toUpperCase();
}

function oneOf(value, allowed, key) {
  if (!allowed.includes(value)) throw new LogError(`"${key}" holds an unknown value`);
  return value;
}

function object(value, key) {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new LogError(`"${key}" is not an object`);
  return value;
}

function array(value, key) {
  if (!Array.isArray(value)) throw new LogError(`"${key}" is not a list`);
  return value;
}

function readCamera(c) {
  object(c, 'cameras');
  return {
    id: uuid(required(c, 'id'), 'id'),
    kind: present(c.kind) ? oneOf(c.kind, cameraKinds, 'kind') : 'camera',
    name: text(required(c, 'name'), 'name'),
    model: optionalText(c, 'model') ?? '',
    link: oneOf(required(c, 'link'), cameraLinks, 'link'),
    address: optionalText(c, 'address') ?? '',
    ownerID: optionalText(c, 'ownerID') ?? '',
    ownerName: optionalText(c, 'ownerName') ?? '',
    note: optionalText(c, 'note') ?? '',
    removed: present(c.removed) ? boolean(c.removed, 'removed') : false,
    updatedAt: present(c.updatedAt) ? number(c.updatedAt, 'updatedAt') : 0,
  };
}

function readEvent(e) {
  object(e, 'events');
  return {
    id: uuid(required(e, 'id'), 'id'),
    cameraID: present(e.cameraID) ? uuid(e.cameraID, 'cameraID') : undefined,
    kind: oneOf(required(e, 'kind'), eventKinds, 'kind'),
    at: number(required(e, 'at'), 'at'),
    timecode: optionalText(e, 'timecode'),
    label: optionalText(e, 'label'),
  };
}

// Reads the log whole or throws LogError with the reason; keys it does not know are dropped.
export function decodeDoc(json) {
  let raw;
  try {
    raw = JSON.parse(json);
  } catch {
    throw new LogError('it is not JSON');
  }
  object(raw, 'session');
  const fps = object(required(raw, 'fps'), 'fps');
  return {
    id: uuid(required(raw, 'id'), 'id'),
    name: text(required(raw, 'name'), 'name'),
    fps: {
      timebase: integer(required(fps, 'timebase'), 'timebase'),
      ntsc: boolean(required(fps, 'ntsc'), 'ntsc'),
    },
    startedAt: number(required(raw, 'startedAt'), 'startedAt'),
    endedAt: present(raw.endedAt) ? number(raw.endedAt, 'endedAt') : undefined,
    zone: present(raw.zone) ? integer(raw.zone, 'zone') : undefined,
    ownerID: optionalText(raw, 'ownerID'),
    endedForAll: present(raw.endedForAll) ? number(raw.endedForAll, 'endedForAll') : undefined,
    cameras: array(required(raw, 'cameras'), 'cameras').map(readCamera),
    events: array(required(raw, 'events'), 'events').map(readEvent),
  };
}

// The phone's own log before it has heard from the desk: the header the join link carries.
export function docFromJoin(join) {
  return {
    id: join.id, name: join.name, fps: { ...join.fps }, startedAt: join.startedAt,
    endedAt: undefined, zone: join.zone, ownerID: join.ownerID, endedForAll: undefined,
    cameras: [], events: [],
  };
}

export function activeCameras(doc) {
  return doc.cameras.filter(c => !c.removed);
}

export function markers(doc) {
  return doc.events.filter(e => e.kind === 'marker');
}

// CAM A, CAM B, … for cameras and SOUND A, … for recorders: the first letter no camera of the
// session has taken under that name, removed ones included, so a name never comes back.
export function nextCameraName(doc, kind) {
  const prefix = kind === 'recorder' ? 'SOUND' : 'CAM';
  const taken = new Set(doc.cameras.map(c => c.name.trim().toUpperCase()));
  for (let i = 0; ; i++) {
    const letter = i < 26 ? String.fromCharCode(65 + i) : String(i + 1);
    const name = `${prefix} ${letter}`;
    if (!taken.has(name)) return name;
  }
}

export function newCamera({ kind, name, ownerID, ownerName, at }) {
  return {
    id: randomUuid(), kind, name, model: '', link: 'scan', address: '', ownerID, ownerName, note: '',
    removed: false, updatedAt: at,
  };
}

export function newEvent({ kind, cameraID, at, timecode, label }) {
  return { id: randomUuid(), cameraID, kind, at, timecode, label };
}

function compareEvents(a, b) {
  if (a.at !== b.at) return a.at < b.at ? -1 : 1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

// Appends an event this phone logged, keeping the log in time order.
export function addEvent(doc, event) {
  doc.events.push(event);
  doc.events.sort(compareEvents);
}

// Combines `other` into `doc` in place. Logs of another session change nothing.
export function merge(doc, other) {
  if (other.id !== doc.id) return;
  for (const camera of other.cameras) {
    const i = doc.cameras.findIndex(c => c.id === camera.id);
    if (i < 0) doc.cameras.push({ ...camera });
    else if (doc.cameras[i].updatedAt < camera.updatedAt) doc.cameras[i] = { ...camera };
  }
  const known = new Set(doc.events.map(e => e.id));
  const fresh = other.events.filter(e => !known.has(e.id));
  if (fresh.length > 0) {
    doc.events.push(...fresh.map(e => ({ ...e })));
    doc.events.sort(compareEvents);
  }
  const later = (mine, theirs) => (present(theirs) ? (present(mine) ? Math.max(mine, theirs) : theirs) : mine);
  doc.endedAt = later(doc.endedAt, other.endedAt);
  doc.endedForAll = later(doc.endedForAll, other.endedForAll);
  if (!present(doc.ownerID)) doc.ownerID = other.ownerID;
}

// As merge, but this log's own end stays as it was.
export function mergeLive(doc, other) {
  const endedAt = doc.endedAt;
  merge(doc, other);
  doc.endedAt = endedAt;
}

// What this phone has heard the desk hold on one connection: every event id and, per camera, the
// newest record time its documents carried. The desk sends a phone only what it lacks, so no single
// document from the desk holds everything; what it holds is what all of them held together.
export function nothingHeard() {
  return { events: new Set(), cameras: new Map() };
}

export function hear(heard, desk) {
  for (const e of desk.events) heard.events.add(e.id);
  for (const c of desk.cameras) {
    const known = heard.cameras.get(c.id);
    if (known === undefined || known < c.updatedAt) heard.cameras.set(c.id, c.updatedAt);
  }
}

// What of this phone's log the desk has not been heard to hold: events by identity, camera records
// unless the desk's is at least as new (on a tie the desk keeps its own).
export function undelivered(own, heard) {
  const events = own.events.filter(e => !heard?.events.has(e.id));
  const cameras = own.cameras.filter(c => {
    const theirs = heard?.cameras.get(c.id);
    return theirs === undefined || theirs < c.updatedAt;
  });
  return { events, cameras };
}

// The log with only these cameras and events: still a session document, which the desk combines
// by identity into what it has.
export function partOf(doc, { cameras, events }) {
  return { ...doc, cameras, events };
}

// Ends this phone's log: recordings still open on its own cameras are closed as lost at `t`, since
// it can no longer see them stop. True when this call ended the log.
export function finish(doc, deviceID, t, forEveryone) {
  if (forEveryone && !present(doc.endedForAll)) doc.endedForAll = t;
  if (present(doc.endedAt)) return false;
  for (const camera of activeCameras(doc)) {
    if (camera.ownerID !== deviceID) continue;
    const logged = clips(doc, camera.id);
    if (logged.length > 0 && !present(logged[logged.length - 1].end)) {
      doc.events.push(newEvent({ kind: 'linkLost', cameraID: camera.id, at: t }));
    }
  }
  doc.events.sort(compareEvents);
  doc.endedAt = t;
  return true;
}
