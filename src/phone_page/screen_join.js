// Join: the session from the link, the operator's name, and the camera this phone will operate.

import { cameraSubtitle } from './camera_text.js';
import { el, notice, sectionLabel } from './dom.js';
import { activeCameras, nextCameraName } from './session_doc.js';
import { nameLength } from './session_app.js';
import { rateLabel, timeOfDay } from './timecode.js';

const pad2 = n => String(n).padStart(2, '0');

export class JoinScreen {
  constructor(app, { onChosen }) {
    this.app = app;
    this.onChosen = onChosen;
    this.name = el('input', {
      id: 'operator-name', class: 'field', type: 'text', autocomplete: 'name', maxLength: nameLength * 4,
      placeholder: 'YOUR NAME', value: app.operatorName,
      oninput: () => this.update(),
      onchange: () => app.setOperatorName(this.name.value),
    });
    this.cameras = el('div', { class: 'choices', id: 'camera-choices' });
    this.addCamera = el('button', { class: 'button', id: 'add-camera', onclick: () => this.add('camera') });
    this.addRecorder = el('button', { class: 'button', id: 'add-recorder', onclick: () => this.add('recorder') });
    this.hint = el('div', { class: 'hint' });
    const started = timeOfDay(app.doc.startedAt, app.doc.fps, app.doc.zone);
    this.root = el('section', { class: 'screen', id: 'join' },
      sectionLabel('JOIN SESSION'),
      el('div', { class: 'session-name', id: 'join-session' }, app.doc.name || 'SESSION'),
      el('div', { class: 'item-sub' }, `${rateLabel(app.doc.fps)} FPS · STARTED ${pad2(started.hours)}:${pad2(started.minutes)}`),
      sectionLabel('YOUR NAME'),
      this.name,
      this.hint,
      sectionLabel('OPERATE'),
      this.cameras,
      el('div', { class: 'row' }, this.addCamera, this.addRecorder));
  }

  async ready() {
    if (this.name.value.trim() === '') {
      this.name.focus();
      return false;
    }
    if (this.name.value !== this.app.operatorName) await this.app.setOperatorName(this.name.value);
    return true;
  }

  async choose(id) {
    if (!(await this.ready())) return;
    await this.app.chooseCamera(id);
    this.onChosen();
  }

  async add(kind) {
    if (!(await this.ready())) return;
    await this.app.addCamera(kind);
    this.onChosen();
  }

  update() {
    const app = this.app;
    const named = this.name.value.trim() !== '';
    this.hint.textContent = named ? 'Kept on this phone for the next session.' : 'Your name shows on the laptop beside your camera.';
    const active = activeCameras(app.doc);
    // Rebuilt only when it changes: a row replaced under a finger would swallow the tap.
    const shape = JSON.stringify([named, app.ended, active.map(c => [c.id, c.name, cameraSubtitle(c)])]);
    if (shape !== this.shape) {
      this.shape = shape;
      this.cameras.replaceChildren(...this.rows(active, named));
    }
    this.addCamera.textContent = `ADD ${nextCameraName(app.doc, 'camera')}`;
    this.addRecorder.textContent = `ADD ${nextCameraName(app.doc, 'recorder')}`;
    this.addCamera.disabled = this.addRecorder.disabled = !named || app.ended;
  }

  rows(active, named) {
    const { app } = this;
    const rows = active.map(c =>
      el('button', { class: 'choice', disabled: !named || app.ended, 'data-camera': c.id, onclick: () => this.choose(c.id) },
        el('span', { class: 'choice-name' }, c.name),
        el('span', { class: 'choice-sub' }, cameraSubtitle(c) || (c.kind === 'recorder' ? 'SOUND RECORDER' : 'CAMERA'))));
    if (app.ended) rows.unshift(notice('SESSION ENDED', 'The session has ended for everyone. You can still download your log.'));
    else if (active.length === 0) rows.push(el('div', { class: 'empty' }, 'No camera in the session yet. Add yours.'));
    return rows;
  }
}

export function invalidLinkScreen() {
  return el('section', { class: 'screen', id: 'no-session' },
    notice('NO SESSION IN THIS LINK', 'Scan the code in the laptop\'s live view again, with the phone\'s camera app.'));
}

// A link made before sessions had a join secret: the laptop would refuse it, so the page says what
// to do instead of trying.
export function oldLinkScreen() {
  return el('section', { class: 'screen', id: 'old-link' },
    notice('SCAN THE CODE AGAIN', 'This code is from an older version of the laptop\'s session and cannot join it. Scan the code on the laptop again.'));
}
