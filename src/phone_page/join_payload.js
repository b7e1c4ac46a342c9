// The join information carried in the join link's fragment: "#j=" and URL-safe Base64 of the
// compact array [2, id, name, timebase, ntsc, startedAt, zone, ownerID].

import { isUuid } from './uuid.js';

function base64UrlBytes(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const standard = text.replace(/-/g, '+').replace(/_/g, '/');
  const padded = standard + '='.repeat((4 - (standard.length % 4)) % 4);
  try {
    const binary = atob(padded);
    return Uint8Array.from(binary, c => c.charCodeAt(0));
  } catch {
    return null;
  }
}

function payloadText(fragment) {
  let text = String(fragment ?? '');
  const hash = text.indexOf('#');
  if (hash >= 0) text = text.slice(hash + 1);
  if (text.startsWith('j=')) text = text.slice(2);
  const amp = text.indexOf('&');
  return amp >= 0 ? text.slice(0, amp) : text;
}

// The session to join, or null when the fragment does not hold a version 2 payload with all eight
// elements of their types. Elements after the eighth are a newer writer's and are ignored.
export function readJoinPayload(fragment) {
  const bytes = base64UrlBytes(payloadText(fragment));
  if (!bytes) return null;
  let array;
  try {
    array = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
  } catch {
    return null;
  }
  if (!Array.isArray(array) || array.length < 8) return null;
  const [version, id, name, timebase, ntsc, startedAt, zone, ownerID] = array;
  if (version !== 2) return null;
  if (typeof id !== 'string' || !isUuid(id)) return null;
  if (typeof name !== 'string') return null;
  if (!Number.isInteger(timebase) || timebase < 1) return null;
  if (ntsc !== 0 && ntsc !== 1) return null;
  if (typeof startedAt !== 'number') return null;
  if (zone !== null && !Number.isInteger(zone)) return null;
  if (ownerID !== null && typeof ownerID !== 'string') return null;
  return {
    id: id.toUpperCase(),
    name,
    fps: { timebase, ntsc: ntsc === 1 },
    startedAt,
    zone: zone ?? undefined,
    ownerID: ownerID ?? undefined,
  };
}
