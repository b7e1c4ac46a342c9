// What a log says about one camera: its recordings as logged, its scans, and its status line.

import { clockText } from './timecode.js';

export function clips(doc, cameraID) {
  const out = [];
  let open = null;
  for (const e of doc.events) {
    if (e.cameraID !== cameraID) continue;
    if (e.kind === 'recStart') {
      if (!open) open = e;
    } else if ((e.kind === 'recStop' || e.kind === 'linkLost') && open) {
      out.push({ id: open.id, cameraID, start: open.at, end: e.at, openEnded: e.kind === 'linkLost' });
      open = null;
    }
  }
  if (open) out.push({ id: open.id, cameraID, start: open.at, end: undefined, openEnded: false });
  return out;
}

export function scans(doc, cameraID) {
  return doc.events.filter(e => e.cameraID === cameraID && e.kind === 'tcScan');
}

// The recording still open on the camera, or null.
export function runningTake(doc, cameraID) {
  const all = clips(doc, cameraID);
  const last = all[all.length - 1];
  return last && last.end === undefined ? last : null;
}

export function summary(doc, camera, now) {
  const take = runningTake(doc, camera.id);
  if (take) return { text: `ROLLING ${clockText(now - take.start)}`, rolling: true, warning: false };
  if (camera.link === 'wifi' || camera.link === 'scan') {
    const all = scans(doc, camera.id);
    if (all.length === 0) return { text: 'SCAN NEEDED', rolling: false, warning: true };
    return { text: `TC LOCKED ${clockText(now - all[all.length - 1].at)} AGO`, rolling: false, warning: false };
  }
  const own = doc.events.filter(e => e.cameraID === camera.id && e.kind !== 'tcScan');
  const newest = own[own.length - 1];
  if (newest && newest.kind === 'linkLost') return { text: 'LINK LOST / USING TIMECODE', rolling: false, warning: true };
  return { text: 'STANDBY', rolling: false, warning: false };
}
