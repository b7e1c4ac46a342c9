// The words under a camera's name and beside it, as the desk's live view writes them.

import { clockText } from './timecode.js';

const linkWords = { bluetooth: 'BLUETOOTH', wifi: 'WI-FI', scan: 'TIMECODE SCAN' };

export function cameraSubtitle(camera) {
  const device = camera.kind === 'recorder' ? 'SOUND RECORDER' : camera.model.toUpperCase();
  return [device, linkWords[camera.link], camera.ownerName].filter(Boolean).join(' / ');
}

// The desk tells this page nothing of the other phones' links, so a camera's liveliness is read
// from the log: when its phone last logged anything for it.
export function lastHeardText(doc, camera, now, deviceID) {
  if (camera.ownerID === deviceID) return 'THIS PHONE';
  const own = doc.events.filter(e => e.cameraID === camera.id);
  if (own.length === 0) return 'NOTHING LOGGED YET';
  return `LAST LOGGED ${clockText(now - own[own.length - 1].at)} AGO`;
}
