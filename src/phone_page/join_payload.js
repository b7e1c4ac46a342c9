// The join information carried in the join link's fragment: "#j=" and URL-safe Base64 of the
// compact array [2, id, name, timebase, ntsc, startedAt, zone, ownerID, secret].

import { base64UrlBytes } from './base64_url.js';
import { isUuid } from './uuid.js';

function payloadText(fragment) {
  let text = String(fragment ?? '');
  const hash = text.indexOf('#');
  if (hash >= 0) text = text.slice(hash + 1);
  if (text.startsWith('j=')) text = text.slice(2);
  const amp = text.indexOf('&');
  return amp >= 0 ? text.slice(0, amp) : text;
}

// The session's join secret as the link writes it: 22 characters that are exactly 16 bytes (the last
// character hides no bits beyond them, so that one secret has one text).
function secretText(value) {
  if (typeof value !== 'string' || !/^[A-Za-z0-9_-]{21}[AQgw]$/.test(value)) return undefined;
  return base64UrlBytes(value)?.length === 16 ? value : undefined;
}

// The session to join, or null when the fragment does not hold a version 2 payload with all eight
// elements of their types. The ninth is the join secret when it is one, else absent: a link made
// before sessions had one, which the desk no longer lets in. Later elements are a newer writer's.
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
  const [version, id, name, timebase, ntsc, startedAt, zone, ownerID, secret] = array;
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
    secret: secretText(secret),
  };
}
