// Operate: one camera's REC, SCAN and MARKER, its running take and status.

import { CameraCapture } from './camera_capture.js';
import { cameraSubtitle } from './camera_text.js';
import { el, notice, sectionLabel } from './dom.js';
import { scans, summary } from './session_queries.js';
import { clockText, dropFrameAllowed, dropFrameUsual, typedTimecode } from './timecode.js';

export class OperateScreen {
  constructor(app, { onChangeCamera }) {
    this.app = app;
    this.scanState = null;
    this.dropFrame = dropFrameUsual(app.doc.fps);

    this.title = el('div', { class: 'camera-name', id: 'camera-name' });
    this.subtitle = el('div', { class: 'item-sub' });
    this.status = el('div', { class: 'status', id: 'camera-status' });
    this.notices = el('div');
    this.rec = el('button', { class: 'rec', id: 'rec', onclick: () => app.toggleRecording() },
      el('span', { class: 'rec-dot' }), el('span', { class: 'rec-word' }, 'REC'));
    this.take = el('div', { class: 'take', id: 'take' });
    this.scanButton = el('button', { class: 'button filled wide', id: 'scan', onclick: () => this.openScan() }, 'SCAN TIMECODE');
    this.lastScan = el('div', { class: 'item-sub', id: 'last-scan' });
    this.markerLabel = el('input', { class: 'field', id: 'marker-label', type: 'text', placeholder: 'MARKER LABEL', maxLength: 200,
      onkeydown: e => e.key === 'Enter' && this.drop(),
    });
    this.markerButton = el('button', { class: 'button', id: 'marker', onclick: () => this.drop() }, 'MARKER');
    this.markerDone = el('div', { class: 'item-sub', id: 'marker-done' });

    this.video = el('video', { class: 'photo', playsInline: true, muted: true, autoplay: true });
    this.canvas = el('canvas', { class: 'photo', id: 'scan-photo' });
    this.capture = new CameraCapture(this.video);
    this.shutter = el('button', { class: 'button filled', id: 'shutter', onclick: () => this.takePhoto() }, 'TAKE PHOTO');
    this.retake = el('button', { class: 'button', id: 'retake', onclick: () => this.startCamera() }, 'RETAKE');
    this.cameraNote = el('div', { class: 'item-sub', id: 'camera-note' });
    this.digits = el('input', {
      class: 'digits-input', id: 'scan-digits', type: 'text', inputMode: 'numeric', autocomplete: 'off',
      maxLength: 11, 'aria-label': 'Timecode digits', oninput: () => this.updateScan(),
      onkeydown: e => e.key === 'Enter' && this.saveScan(),
    });
    this.digitsShown = el('div', { class: 'digits', id: 'scan-shown', onclick: () => this.digits.focus() });
    this.problem = el('div', { class: 'problem', id: 'scan-problem' });
    this.dropToggle = el('button', { class: 'button small', id: 'drop-frame', onclick: () => { this.dropFrame = !this.dropFrame; this.updateScan(); } });
    this.logScan = el('button', { class: 'button filled', id: 'log-scan', onclick: () => this.saveScan() }, 'LOG SCAN');
    this.cancelScan = el('button', { class: 'button', id: 'cancel-scan', onclick: () => this.closeScan() }, 'CANCEL');
    this.scanPanel = el('div', { class: 'scan-panel', id: 'scan-panel', hidden: true },
      el('div', { class: 'photo-box' }, this.video, this.canvas),
      el('div', { class: 'row' }, this.shutter, this.retake),
      this.cameraNote,
      sectionLabel('DIGITS ON THE CAMERA'),
      this.digitsShown, this.digits, this.problem,
      el('div', { class: 'row' }, this.dropToggle),
      el('div', { class: 'row' }, this.logScan, this.cancelScan));

    this.root = el('section', { class: 'screen', id: 'operate' },
      el('div', { class: 'camera-head' },
        el('div', {}, this.title, this.subtitle),
        el('button', { class: 'button small', id: 'change-camera', onclick: () => { this.closeScan(); onChangeCamera(); } }, 'CHANGE')),
      this.status, this.notices,
      this.rec, this.take,
      sectionLabel('TIMECODE'), this.scanButton, this.lastScan, this.scanPanel,
      sectionLabel('MARKER'), el('div', { class: 'row' }, this.markerLabel, this.markerButton), this.markerDone);
  }

  // The instant of the press stands for the scan until a photo gives a better one.
  async openScan() {
    if (!this.app.canLog) return;
    this.scanState = { at: this.app.clock.now(), photo: false };
    this.digits.value = '';
    this.scanPanel.hidden = false;
    this.scanButton.hidden = true;
    this.updateScan();
    await this.startCamera();
  }

  async startCamera() {
    if (!this.scanState) return;
    this.scanState.photo = false;
    this.canvas.hidden = true;
    this.video.hidden = false;
    this.shutter.hidden = false;
    this.retake.hidden = true;
    this.cameraNote.textContent = '';
    if (!this.capture.available) return this.noCamera('This browser gives no camera here: type the digits you see.');
    try {
      if (await this.capture.start()) this.cameraNote.textContent = 'Photograph the camera\'s timecode display, then type its digits.';
    } catch {
      this.noCamera('No camera allowed: type the digits you see now; the scan is stamped when you pressed SCAN.');
    }
  }

  noCamera(text) {
    this.video.hidden = true;
    this.shutter.hidden = true;
    this.cameraNote.textContent = text;
    this.digits.focus();
  }

  takePhoto() {
    if (!this.scanState || !this.capture.stream) return;
    const frame = this.capture.capture(this.canvas);
    this.scanState.at = this.app.clock.atPerformance(frame);
    this.scanState.photo = true;
    this.capture.stop();
    this.video.hidden = true;
    this.canvas.hidden = false;
    this.shutter.hidden = true;
    this.retake.hidden = false;
    this.cameraNote.textContent = 'Type the digits in the photo.';
    this.digits.focus();
  }

  typed() {
    return typedTimecode(this.digits.value, this.app.doc.fps, this.dropFrame);
  }

  updateScan() {
    const typed = this.typed();
    if (this.digits.value !== typed.digits) this.digits.value = typed.digits;
    this.digitsShown.textContent = typed.shown;
    this.problem.textContent = typed.problem ?? '';
    this.logScan.disabled = !typed.timecode;
    this.dropToggle.hidden = !dropFrameAllowed(this.app.doc.fps);
    this.dropToggle.textContent = this.dropFrame ? 'DROP FRAME ;' : 'NON-DROP :';
  }

  async saveScan() {
    const typed = this.typed();
    if (!this.scanState || !typed.timecode) return;
    const { at } = this.scanState;
    this.closeScan();
    await this.app.scan(typed.timecode, at);
  }

  closeScan() {
    this.capture.stop();
    this.scanState = null;
    this.scanPanel.hidden = true;
    this.scanButton.hidden = false;
  }

  async drop() {
    const logged = await this.app.marker(this.markerLabel.value);
    if (logged === null) return;
    this.markerLabel.value = '';
    this.markerDone.textContent = `LOGGED ${logged}`;
  }

  update() {
    const { app } = this;
    const camera = app.camera;
    if (!camera) return;
    const now = app.clock.now();
    this.title.textContent = camera.name;
    this.subtitle.textContent = cameraSubtitle(camera);
    const status = summary(app.doc, camera, now);
    this.status.textContent = status.text;
    this.status.className = `status ${status.rolling ? 'rolling' : status.warning ? 'warning' : 'fine'}`;
    const notes = [];
    if (app.problem) notes.push(notice('NOT KEPT', app.problem));
    if (camera.removed) notes.push(notice('TAKEN OUT', `${camera.name} was taken out of the session on the laptop. Choose another camera or add one.`));
    if (app.doc.endedForAll !== undefined) notes.push(notice('SESSION ENDED', 'The laptop has ended the session for everyone. Your log is complete: DOWNLOAD LOG keeps a copy.'));
    else if (app.doc.endedAt !== undefined) notes.push(notice('LOG ENDED', 'This phone has ended its log.'));
    this.notices.replaceChildren(...notes);
    const take = app.take;
    this.rec.classList.toggle('rolling', !!take);
    this.rec.querySelector('.rec-word').textContent = take ? 'STOP' : 'REC';
    this.rec.disabled = !app.canLog;
    this.take.textContent = take ? `TAKE ${clockText(now - take.start)}` : app.canLog ? 'STANDING BY' : 'NOT LOGGING';
    this.scanButton.disabled = this.markerButton.disabled = this.markerLabel.disabled = !app.canLog;
    if (!app.canLog && this.scanState) this.closeScan();
    const all = scans(app.doc, camera.id);
    this.lastScan.textContent = all.length ? `LAST SCAN ${all[all.length - 1].timecode}` : 'No scan yet: scan once the camera rolls or its clock is set.';
  }
}
