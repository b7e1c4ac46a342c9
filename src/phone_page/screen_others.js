// Others: every other active camera with its status and liveliness, the session's markers, and
// whether the session has ended.

import { cameraSubtitle, lastHeardText } from './camera_text.js';
import { el, notice, sectionLabel } from './dom.js';
import { markers } from './session_doc.js';
import { summary } from './session_queries.js';
import { timecodeText, timeOfDay } from './timecode.js';

export class OthersScreen {
  constructor(app) {
    this.app = app;
    this.ended = el('div');
    this.cameras = el('div', { class: 'list', id: 'other-cameras' });
    this.markers = el('div', { class: 'list', id: 'marker-list' });
    this.root = el('section', { class: 'screen', id: 'others' },
      this.ended, sectionLabel('CAMERAS'), this.cameras, sectionLabel('MARKERS'), this.markers);
  }

  update() {
    const { app } = this;
    const now = app.clock.now();
    this.ended.replaceChildren(...(app.doc.endedForAll !== undefined
      ? [notice('SESSION ENDED', 'The laptop has ended the session for everyone.')] : []));
    const cameras = app.others().map(c => {
      const status = summary(app.doc, c, now);
      const tone = status.rolling ? 'rolling' : status.warning ? 'warning' : 'fine';
      return el('div', { class: 'item', 'data-camera': c.id },
        el('div', { class: 'item-head' }, el('span', { class: 'item-name' }, c.name),
          el('span', { class: `status ${tone}` }, status.text)),
        el('div', { class: 'item-sub' }, cameraSubtitle(c)),
        el('div', { class: 'item-sub' }, lastHeardText(app.doc, c, now, app.deviceID)));
    });
    this.cameras.replaceChildren(...(cameras.length ? cameras : [el('div', { class: 'empty' }, 'No other camera in the session.')]));
    const list = markers(app.doc).slice().reverse().map(m =>
      el('div', { class: 'item marker' },
        el('span', { class: 'marker-time' }, timecodeText(timeOfDay(m.at, app.doc.fps, app.doc.zone))),
        el('span', { class: 'marker-label' }, m.label ?? '')));
    this.markers.replaceChildren(...(list.length ? list : [el('div', { class: 'empty' }, 'No marker yet.')]));
  }
}
