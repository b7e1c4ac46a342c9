// The page: reads the join link, keeps the session on the phone, links to the desk and shows the
// screens. Every decision lives in the modules it wires; here is only layout and binding.

import { ClockSync } from './clock_sync.js';
import { Connection, socketUrl } from './connection.js';
import { el } from './dom.js';
import { pageHelloProof } from './join_proof.js';
import { readJoinPayload } from './join_payload.js';
import { SessionApp, logFileName } from './session_app.js';
import { JoinScreen, invalidLinkScreen, oldLinkScreen } from './screen_join.js';
import { OperateScreen } from './screen_operate.js';
import { OthersScreen } from './screen_others.js';
import { memoryStore, openBrowserStore } from './storage.js';
import { rateLabel, timecodeText, timeOfDay } from './timecode.js';

const resyncEvery = 60000;
const keepAliveEvery = 30000;

const main = document.getElementById('main');
const clockLine = document.getElementById('clock');
const linkLine = document.getElementById('link');
const sessionLine = document.getElementById('session');
const nav = document.getElementById('nav');
const alertBox = document.getElementById('alert');

async function boot() {
  const join = readJoinPayload(location.hash);
  if (!join) {
    sessionLine.textContent = 'TALLYHIVE';
    clockLine.hidden = true;
    main.replaceChildren(invalidLinkScreen());
    return;
  }
  sessionLine.textContent = `${join.name || 'SESSION'} · ${rateLabel(join.fps)} FPS`;
  if (!join.secret) {
    clockLine.hidden = true;
    main.replaceChildren(oldLinkScreen());
    return;
  }
  let store;
  try {
    store = await openBrowserStore();
    await store.get('deviceID');
  } catch {
    // Storage refused (some private windows): the session still runs, kept in memory only.
    store = memoryStore();
  }
  const offset = (await store.get(`offset:${join.id}`)) ?? null;
  let app;
  const clock = new ClockSync({
    send: m => app.connection?.sendText(m),
    offset,
    onChange: () => {
      store.put(`offset:${join.id}`, clock.offset).catch(() => {});
      redraw();
    },
  });
  app = await SessionApp.load({ store, join, clock, onChange: () => redraw() });

  let screen = app.camera && !app.camera.removed && app.operatorName ? 'operate' : 'join';
  const show = name => {
    screen = name;
    redraw();
  };
  const screens = {
    join: new JoinScreen(app, { onChosen: () => show('operate') }),
    operate: new OperateScreen(app, { onChangeCamera: () => show('join') }),
    others: new OthersScreen(app),
  };
  let linkState = { state: 'connecting' };

  const tab = (name, text) => el('button', { class: 'tab', id: `tab-${name}`, onclick: () => show(name) }, text);
  const download = el('button', { class: 'tab', id: 'download', onclick: () => downloadLog(app) }, 'DOWNLOAD LOG');
  const tabs = { operate: tab('operate', 'OPERATE'), others: tab('others', 'OTHERS') };
  nav.replaceChildren(tabs.operate, tabs.others, download);

  function redraw() {
    if (screen === 'operate' && !app.camera) screen = 'join';
    const current = screens[screen];
    if (main.firstChild !== current.root) main.replaceChildren(current.root);
    current.update();
    tabs.operate.disabled = !app.camera;
    for (const [name, button] of Object.entries(tabs)) button.classList.toggle('active', name === screen);
    const pending = app.pending;
    const words = {
      connecting: 'CONNECTING TO THE LAPTOP',
      // The winning exchange's round trip bounds the clock's error: it is the quality shown.
      connected: app.clock.synchronised ? `LINKED · CLOCK WITHIN ${Math.max(1, Math.round(app.clock.roundTrip * 1000))} MS` : 'LINKED · SETTING THE CLOCK',
      waiting: `OFFLINE · ${linkState.reason ?? ''} RETRYING`,
      closed: `${linkState.reason ?? 'CLOSED'}`,
    };
    linkLine.textContent = words[linkState.state] + (pending ? ` · ${pending} UNCONFIRMED` : '');
    linkLine.className = `link ${linkState.state}`;
    const alert = app.savingAlert() ?? app.endAlert(linkState.state === 'closed');
    alertBox.hidden = !alert;
    if (alert && alertBox.textContent !== alert.title + alert.text) {
      alertBox.replaceChildren(el('div', { class: 'alert-title' }, alert.title), el('div', { class: 'alert-text' }, alert.text));
    }
  }

  const connection = new Connection({
    url: socketUrl(location),
    hello: async nonce => ({
      type: 'hello', session: join.id, name: app.operatorName || 'PHONE', device: app.deviceID,
      proof: await pageHelloProof(join.secret, nonce, join.id, app.deviceID),
    }),
    onWelcome: () => app.welcomed(),
    onSaving: problem => app.laptopSaving(problem),
    onDocument: text => app.receiveDocument(text),
    onTime: m => clock.answer(m),
    onState: s => {
      linkState = s;
      if (s.state !== 'connected') clock.drop();
      redraw();
    },
  });
  app.attach(connection);
  connection.open();
  setInterval(() => connection.connected && clock.startBurst(), resyncEvery);
  setInterval(() => connection.connected && clock.keepAlive(), keepAliveEvery);
  addEventListener('online', () => connection.retryNow());
  document.addEventListener('visibilitychange', () => document.visibilityState === 'visible' && connection.retryNow());

  const tick = () => {
    clockLine.textContent = timecodeText(timeOfDay(clock.now(), app.doc.fps, app.doc.zone));
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  // Take times and statuses move on by themselves.
  setInterval(redraw, 250);
  redraw();
}

function downloadLog(app) {
  const blob = new Blob([app.downloadText()], { type: 'application/json' });
  const url = URL.createObjectURL(blob);
  const a = el('a', { href: url, download: logFileName(app.doc, app.operatorName) });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// A new join link opened in this tab changes only the fragment: start afresh for that session.
addEventListener('hashchange', () => location.reload());

boot();
