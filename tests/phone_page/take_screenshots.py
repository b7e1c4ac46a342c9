"""Screenshots of every phone screen at 390x844, from the real page in headless Chromium against the
stand-in desk, into docs/screenshots/phone-*.png. Run: TALLYHIVE_BIN=build/bin/tallyhive python3
tests/phone_page/take_screenshots.py"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_chromium import Chromium  # noqa: E402
from stand_in_desk import StandInDesk, TOP, link_payload, link_with_payload  # noqa: E402

OUT = os.path.join(TOP, 'docs', 'screenshots')


def camera(n, name, kind, link, model, owner, updated):
    return {'address': '', 'id': 'CCCCCCCC-0000-4000-8000-00000000000%d' % n, 'kind': kind, 'link': link,
            'model': model, 'name': name, 'note': '', 'ownerID': 'PHONE-%d' % n, 'ownerName': owner,
            'removed': False, 'updatedAt': updated}


def event(n, at, kind, camera_n=None, **extra):
    e = {'at': at, 'id': 'EEEEEEEE-0000-4000-8000-00000000000%d' % n, 'kind': kind, **extra}
    if camera_n:
        e['cameraID'] = 'CCCCCCCC-0000-4000-8000-00000000000%d' % camera_n
    return e


SETTLED = "!document.querySelector('#link').innerText.includes('UNCONFIRMED')"


def main():
    desk = StandInDesk(os.environ['TALLYHIVE_BIN'], name='DAY 2 STAGE B', fps=(25, False))
    b = Chromium()
    try:
        now = desk.now()
        desk.change(lambda d: (d['cameras'].extend([
            camera(1, 'CAM A', 'camera', 'bluetooth', 'ILME-FX6V', 'BEA', now - 900),
            camera(2, 'SOUND A', 'recorder', 'scan', '', 'JO', now - 800)]), d['events'].extend([
                event(1, now - 700, 'tcScan', 2, timecode='11:02:10:05'),
                event(2, now - 95, 'recStart', 1),
                event(3, now - 300, 'marker', label='SCENE 12 TAKE 3'),
                event(4, now - 40, 'marker', label='LUNCH IN 10')])))
        b.open(desk.join_link())
        b.wait("document.querySelectorAll('#camera-choices .choice').length === 2", 'the cameras')
        b.type('#operator-name', 'Anna')
        b.blur()
        b.wait("!document.querySelector('#add-camera').disabled", 'the name taken')
        b.wait("document.querySelector('#link').innerText.includes('CLOCK WITHIN')", 'the clock')
        b.screenshot(os.path.join(OUT, 'phone-join.png'))

        b.click('#add-camera')
        b.wait("document.querySelector('#operate')", 'operate')
        b.click('#rec')
        b.wait("document.querySelector('#take').innerText.startsWith('TAKE 00:0')", 'the take')
        desk.wait(lambda: len(desk.doc['events']) == 5, 'the start')
        b.evaluate("window.scrollTo(0, 0)")
        b.wait(SETTLED, 'everything confirmed')
        b.screenshot(os.path.join(OUT, 'phone-operate.png'))

        b.click('#scan')
        b.wait("(() => { const v = document.querySelector('video'); return !v.hidden && v.readyState >= 2; })()", 'the preview')
        b.click('#shutter')
        b.wait("!document.querySelector('#scan-photo').hidden", 'the photo')
        b.type('#scan-digits', '110214')
        b.evaluate("window.scrollTo(0, document.querySelector('#scan-panel').offsetTop - document.querySelector('header').offsetHeight - 8)")
        b.screenshot(os.path.join(OUT, 'phone-scan.png'))
        b.type('#scan-digits', '12')
        b.click('#log-scan')

        b.click('#tab-others')
        b.wait("document.querySelector('#others [data-camera]')", 'the others')
        b.wait(SETTLED, 'everything confirmed')
        b.screenshot(os.path.join(OUT, 'phone-others.png'))

        desk.saving('No space left on device')
        b.click('#tab-operate')
        b.wait("!document.querySelector('#alert').hidden", 'the saving alert')
        b.evaluate("window.scrollTo(0, 0)")
        b.wait(SETTLED, 'everything confirmed')
        b.screenshot(os.path.join(OUT, 'phone-saving.png'))
        desk.saving(None)
        b.wait("document.querySelector('#alert').hidden", 'the saving alert gone')

        desk.change(lambda d: d.update(endedAt=desk.now(), endedForAll=desk.now()))
        b.click('#tab-operate')
        b.wait("document.querySelector('#operate').innerText.includes('SESSION ENDED')", 'the end')
        b.evaluate("window.scrollTo(0, 0)")
        b.wait(SETTLED, 'everything confirmed')
        b.screenshot(os.path.join(OUT, 'phone-ended.png'))

        b.navigate(desk.origin + '/tallyhive/app/#j=bm8')
        b.wait("document.querySelector('#no-session')", 'no session')
        b.screenshot(os.path.join(OUT, 'phone-no-session.png'))

        link = desk.join_link()
        b.navigate(link_with_payload(link, link_payload(link)[:8]))
        b.wait("document.querySelector('#old-link')", 'an older link')
        b.screenshot(os.path.join(OUT, 'phone-old-link.png'))
        problems = b.problems()
        if problems:
            sys.exit('the page raised: %s' % problems)
    finally:
        b.close()
        desk.shutdown()


if __name__ == '__main__':
    main()
