// What the hello shows to prove that this phone was given the join link, without the secret ever
// leaving the phone: HMAC-SHA256 keyed with the secret's 16 bytes over "tallyhive page hello", the
// desk's challenge, the session id and this phone's device id, joined by zero bytes, in URL-safe
// Base64 (43 characters). WebCrypto does the hashing; the page is served over TLS, so it has it.

import { base64UrlBytes, base64UrlText } from './base64_url.js';

const label = 'tallyhive page hello';

export async function pageHelloProof(secret, challenge, session, device) {
  const key = base64UrlBytes(secret);
  if (!key || key.length !== 16) throw new Error('no join secret');
  const hmac = await crypto.subtle.importKey('raw', key, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']);
  const message = new TextEncoder().encode([label, challenge, session, device].join('\0'));
  return base64UrlText(new Uint8Array(await crypto.subtle.sign('HMAC', hmac, message)));
}
