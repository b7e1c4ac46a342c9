import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHmac, randomBytes } from 'node:crypto';
import './support.mjs';
import { pageHelloProof } from '../../src/phone_page/join_proof.js';

const session = '6F1C2C1E-0D3B-4C55-9E7A-1B2C3D4E5F60';
const device = '0B7E6D9A-5C4F-4E21-9A3B-2D1C0F9E8D7A';

test('the hello\'s proof is the one the protocol pages print, made with Python\'s hmac', async () => {
  // The secret of the bytes 0 to 15, and a challenge as the desk writes one.
  assert.equal(await pageHelloProof('AAECAwQFBgcICQoLDA0ODw', 'Q2hhbGxlbmdlLTAwMDE', session, device),
    'Kir_I8cW3DROCVuMlzTBOSrqDFKoVVRBZdUNQfVfchQ');
});

test('the example exchange of the protocol page holds the proof it says', async () => {
  // Secret: the bytes 0 to 15; challenge: the bytes 16 to 31.
  assert.equal(await pageHelloProof('AAECAwQFBgcICQoLDA0ODw', 'EBESExQVFhcYGRobHB0eHw', session, device),
    'GNu2ERrn4948eslUrEL0eyYlMkHvR9Pz-OCzPcMsGKY');
});

test('it is HMAC-SHA256 over the label, the challenge, the session and the device, joined by zero bytes', async () => {
  for (let i = 0; i < 20; ++i) {
    const secret = randomBytes(16);
    const challenge = randomBytes(16).toString('base64url');
    const someone = i % 2 ? device : `PHONE ${i} é`;
    const expected = createHmac('sha256', secret)
      .update(Buffer.from(['tallyhive page hello', challenge, session, someone].join('\0'), 'utf8'))
      .digest('base64url');
    assert.equal(await pageHelloProof(secret.toString('base64url'), challenge, session, someone), expected);
  }
});

test('without a secret of 16 bytes there is no proof', async () => {
  for (const secret of [undefined, '', 'AAECAwQFBgcICQoLDA0O', 'not base64!']) {
    await assert.rejects(pageHelloProof(secret, 'c', session, device), String(secret));
  }
});
