import { test } from 'node:test';
import assert from 'node:assert/strict';
import { clockText, timecodeText, timeOfDay, typedTimecode } from '../../src/phone_page/timecode.js';

const rate = (timebase, ntsc = false) => ({ timebase, ntsc });

test('typed digits fill the fields left to right and are checked as they come', () => {
  const cases = [
    // digits, rate, drop frame, shown, timecode logged (null: not loggable), problem or null
    ['', rate(25), false, '--:--:--:--', null, null],
    ['1', rate(25), false, '1-:--:--:--', null, null],
    ['100000', rate(25), false, '10:00:00:--', null, null],
    ['10000024', rate(25), false, '10:00:00:24', '10:00:00:24', null],
    ['10000025', rate(25), false, '10:00:00:25', null, 'Frames go up to 24 at 25.'],
    ['1000003', rate(25), false, '10:00:00:3-', null, 'Frames go up to 24 at 25.'],
    ['10000023', rate(24, true), false, '10:00:00:23', '10:00:00:23', null],
    ['10000024', rate(24, true), false, '10:00:00:24', null, 'Frames go up to 23 at 23.976.'],
    // 50 and 60 frames per second count timecode at 25 and 30.
    ['10000024', rate(50), false, '10:00:00:24', '10:00:00:24', null],
    ['10000029', rate(60), false, '10:00:00:29', '10:00:00:29', null],
    ['10000030', rate(60), false, '10:00:00:30', null, 'Frames go up to 29 at 60.'],
    ['3', rate(25), false, '3-:--:--:--', null, 'Hours go up to 23.'],
    ['24', rate(25), false, '24:--:--:--', null, 'Hours go up to 23.'],
    ['2359', rate(25), false, '23:59:--:--', null, null],
    ['1260', rate(25), false, '12:60:--:--', null, 'Minutes go up to 59.'],
    ['126', rate(25), false, '12:6-:--:--', null, 'Minutes go up to 59.'],
    ['12346', rate(25), false, '12:34:6-:--', null, 'Seconds go up to 59.'],
    // Drop-frame counting has no frames 00 and 01 at the start of a minute, except every tenth.
    ['10010000', rate(30, true), true, '10:01:00;00', null, 'Drop-frame timecode skips frames 00 and 01 at the start of minute 01.'],
    ['10010001', rate(30, true), true, '10:01:00;01', null, 'Drop-frame timecode skips frames 00 and 01 at the start of minute 01.'],
    ['10010002', rate(30, true), true, '10:01:00;02', '10:01:00;02', null],
    ['10100000', rate(30, true), true, '10:10:00;00', '10:10:00;00', null],
    ['10010100', rate(30, true), true, '10:01:01;00', '10:01:01;00', null],
    ['10010000', rate(30, true), false, '10:01:00:00', '10:01:00:00', null],
    ['10010000', rate(60, true), true, '10:01:00;00', null, 'Drop-frame timecode skips frames 00 and 01 at the start of minute 01.'],
    // What is not a digit is dropped, and a ninth digit is not taken.
    ['10:00:00:12', rate(25), false, '10:00:00:12', '10:00:00:12', null],
    ['100000123', rate(25), false, '10:00:00:12', '10:00:00:12', null],
  ];
  for (const [digits, fps, drop, shown, timecode, problem] of cases) {
    const typed = typedTimecode(digits, fps, drop);
    const why = `${digits} at ${fps.timebase}${fps.ntsc ? ' NTSC' : ''}${drop ? ' drop-frame' : ''}`;
    assert.equal(typed.shown, shown, why);
    assert.equal(typed.timecode, timecode, why);
    assert.equal(typed.problem, problem, why);
  }
});

test('the running clock reads time of day in the session zone, frames never reaching the base', () => {
  const noon = Date.UTC(2026, 2, 7, 12, 0, 0) / 1000;
  const cases = [
    [noon + 0.999, rate(30, true), 0, '12:00:00:29', 'frames capped at 29'],
    [noon + 0.5, rate(25), 0, '12:00:00:12', 'half a second at 25'],
    [noon + 0.5, rate(50), 0, '12:00:00:12', '50 counts as 25'],
    [noon, rate(25), 3600, '13:00:00:00', 'an hour east'],
    [noon - 12 * 3600 - 0.001, rate(25), 0, '23:59:59:24', 'just before midnight'],
    [noon, rate(25), -13 * 3600, '23:00:00:00', 'behind UTC across the day'],
  ];
  for (const [t, fps, zone, text, why] of cases) assert.equal(timecodeText(timeOfDay(t, fps, zone)), text, why);
});

test('the running clock falls back to the phone\'s zone when the session names none', () => {
  const t = Date.UTC(2026, 5, 1, 8, 30, 0) / 1000;
  const offset = -new Date(t * 1000).getTimezoneOffset() * 60;
  assert.equal(timecodeText(timeOfDay(t, rate(25), undefined)), timecodeText(timeOfDay(t, rate(25), offset)));
});

test('elapsed times read as the desk writes them', () => {
  for (const [seconds, text] of [[59.9, '00:59'], [75, '01:15'], [3600, '1:00:00'], [7384, '2:03:04'], [-3, '00:00'], [NaN, '00:00']]) {
    assert.equal(clockText(seconds), text, String(seconds));
  }
});
