// Frame rates, timecode digits and the session's running time-of-day clock (SMPTE ST 12-1).

export function tcBase(fps) {
  return fps.timebase > 30 ? Math.trunc(fps.timebase / 2) : fps.timebase;
}

export function rateLabel(fps) {
  if (!fps.ntsc) return String(fps.timebase);
  return { 24: '23.976', 30: '29.97', 60: '59.94' }[fps.timebase] ?? `${fps.timebase}*`;
}

// Cameras at 29.97 and 59.94 count their timecode drop-frame unless set otherwise.
export function dropFrameUsual(fps) {
  return fps.ntsc && tcBase(fps) === 30;
}

export function dropFrameAllowed(fps) {
  return tcBase(fps) === 30;
}

const pad2 = n => String(n).padStart(2, '0');

export function timecodeText(tc) {
  return `${pad2(tc.hours)}:${pad2(tc.minutes)}:${pad2(tc.seconds)}${tc.dropFrame ? ';' : ':'}${pad2(tc.frames)}`;
}

// The eight digits an operator types, HHMMSSFF, read left to right as they arrive. Returns the text
// to show (unfilled places as "-"), whether all eight are there, the timecode text to log when they
// are and valid, and the reason when they are not valid.
export function typedTimecode(digits, fps, dropFrame) {
  const clean = String(digits).replace(/\D/g, '').slice(0, 8);
  const places = clean.padEnd(8, '-');
  const sep = dropFrame ? ';' : ':';
  const shown = `${places.slice(0, 2)}:${places.slice(2, 4)}:${places.slice(4, 6)}${sep}${places.slice(6, 8)}`;
  const problem = timecodeProblem(clean, fps, dropFrame);
  const complete = clean.length === 8;
  return {
    digits: clean,
    shown,
    complete,
    problem,
    timecode: complete && !problem ? shown : null,
  };
}

// Checks every field already typed, so a wrong digit is caught as soon as it is typed.
function timecodeProblem(clean, fps, dropFrame) {
  const field = i => (clean.length >= i + 2 ? Number(clean.slice(i, i + 2)) : null);
  const firstDigit = i => (clean.length > i ? Number(clean[i]) : null);
  const base = tcBase(fps);
  if (firstDigit(0) !== null && firstDigit(0) > 2) return 'Hours go up to 23.';
  const hours = field(0), minutes = field(2), seconds = field(4), frames = field(6);
  if (hours !== null && hours > 23) return 'Hours go up to 23.';
  if ((firstDigit(2) ?? 0) > 5 || (minutes ?? 0) > 59) return 'Minutes go up to 59.';
  if ((firstDigit(4) ?? 0) > 5 || (seconds ?? 0) > 59) return 'Seconds go up to 59.';
  const lastFrame = base - 1;
  if ((firstDigit(6) ?? 0) > Math.trunc(lastFrame / 10) || (frames ?? 0) > lastFrame) {
    return `Frames go up to ${pad2(lastFrame)} at ${rateLabel(fps)}.`;
  }
  if (dropFrame && base === 30 && frames !== null && frames < 2 && seconds === 0 && minutes % 10 !== 0) {
    return `Drop-frame timecode skips frames 00 and 01 at the start of minute ${pad2(minutes)}.`;
  }
  return null;
}

// Offset east of UTC, in seconds, of the session's zone when the log has one, else this phone's.
export function zoneOffset(t, zone) {
  if (Number.isInteger(zone)) return zone;
  return -new Date(t * 1000).getTimezoneOffset() * 60;
}

export function secondsOfDay(t, zone) {
  const local = t + zoneOffset(t, zone);
  return local - Math.floor(local / 86400) * 86400;
}

// A free-run time-of-day clock's reading: nominal frames within each real second, never dropped.
export function timeOfDay(t, fps, zone) {
  const s = secondsOfDay(t, zone);
  const w = Math.trunc(s);
  const base = Math.max(1, tcBase(fps));
  return {
    hours: Math.trunc(w / 3600),
    minutes: Math.trunc(w / 60) % 60,
    seconds: w % 60,
    frames: Math.min(base - 1, Math.trunc((s - w) * base)),
    dropFrame: false,
  };
}

export function clockText(seconds) {
  const n = Number.isFinite(seconds) && seconds > 0 ? Math.trunc(seconds) : 0;
  if (n < 3600) return `${pad2(Math.trunc(n / 60))}:${pad2(n % 60)}`;
  return `${Math.trunc(n / 3600)}:${pad2(Math.trunc(n / 60) % 60)}:${pad2(n % 60)}`;
}
