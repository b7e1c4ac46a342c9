"""The phone page in real headless Chromium against a stand-in for the desk's server: joining with
the proof of the link's secret, logging on the session clock, scanning with the (fake) camera,
keeping and resending the log, the laptop's words and its saving alert, and the log it downloads,
read by the real tallyhive command."""

import glob
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_chromium import Chromium, wait_until  # noqa: E402
from stand_in_desk import StandInDesk, link_payload, link_with_payload  # noqa: E402

TALLYHIVE = os.environ['TALLYHIVE_BIN']
# The page's clock against the desk's: loopback allows far less, a busy machine a little more.
STAMP_SLACK = 0.25


class PageTest(unittest.TestCase):
    fps = (25, False)
    # The browser the page runs in; other_browsers_test.py runs some of these cases in others.
    make_browser = Chromium

    def setUp(self):
        self.desk = StandInDesk(TALLYHIVE, fps=self.fps)
        self.addCleanup(self.desk.shutdown)
        self.browser = type(self).make_browser()
        self.addCleanup(self.browser.close)
        self.link = self.desk.join_link()

    def tearDown(self):
        self.assertEqual(self.browser.problems(), [], 'the page raised no error')

    def join(self, name='Anna', add='#add-camera'):
        b = self.browser
        b.open(self.link)
        b.wait("document.querySelector('#join')", 'the join screen')
        b.type('#operator-name', name)
        b.blur()
        b.click(add)
        b.wait("document.querySelector('#operate') && document.querySelector('#camera-name').innerText", 'the operate screen')
        self.wait_synchronised()

    def wait_synchronised(self):
        self.browser.wait("document.querySelector('#link').innerText.includes('CLOCK WITHIN')", 'the clock exchange')

    def stamped(self, action, kind, count=1):
        """Runs action and returns the `count`-th event of `kind` the desk then holds, checking it was
        stamped on the desk's clock between the moments before and after the action."""
        before = self.desk.now()
        action()
        after = self.desk.now()
        self.desk.wait(lambda: len([e for e in self.desk.doc['events'] if e['kind'] == kind]) >= count, kind)
        event = self.desk.events(kind)[count - 1]
        self.assertGreaterEqual(event['at'], before - STAMP_SLACK, kind)
        self.assertLessEqual(event['at'], after + STAMP_SLACK, kind)
        return event

    def status(self):
        return self.browser.text('#link')


class JoinAndLog(PageTest):
    def test_a_take_with_two_scans_and_a_marker_reaches_the_desk_on_its_clock(self):
        b, desk = self.browser, self.desk
        b.open(self.link)
        b.wait("document.querySelector('#join')", 'the join screen')
        self.assertEqual(b.text('#session'), 'DAY 2 STAGE B · 25 FPS')
        self.assertEqual(b.evaluate("document.querySelector('#add-camera').disabled"), True, 'no camera before a name')
        b.type('#operator-name', '  Anna  ')
        b.blur()
        b.click('#add-camera')
        desk.wait(lambda: desk.doc['cameras'], 'the new camera')
        camera = desk.doc['cameras'][0]
        device = desk.hellos[-1]['device']
        self.assertEqual((camera['name'], camera['kind'], camera['link'], camera['ownerID'], camera['ownerName']),
                         ('CAM A', 'camera', 'scan', device, 'Anna'))
        self.assertRegex(device, r'^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$')
        self.wait_synchronised()

        start = self.stamped(lambda: b.click('#rec'), 'recStart')
        self.assertEqual(start['cameraID'], camera['id'])
        b.wait("document.querySelector('#rec').innerText.includes('STOP')", 'the running take')
        self.assertRegex(b.text('#take'), r'^TAKE 00:0\d$')
        self.assertRegex(b.text('#camera-status'), r'^ROLLING 00:0\d$')

        # Typing without a photo: the scan is stamped when SCAN was pressed.
        def typed_scan():
            b.click('#scan')
            b.wait("!document.querySelector('#scan-panel').hidden", 'the scan panel')
        before = desk.now()
        typed_scan()
        after = desk.now()
        b.type('#scan-digits', '10000012')
        b.wait("document.querySelector('#scan-shown').innerText === '10:00:00:12'", 'the typed digits')
        b.click('#log-scan')
        desk.wait(lambda: any(e['kind'] == 'tcScan' for e in desk.doc['events']), 'the typed scan')
        scan = desk.events('tcScan')[0]
        self.assertEqual(scan['timecode'], '10:00:00:12')
        self.assertTrue(before - STAMP_SLACK <= scan['at'] <= after + STAMP_SLACK, 'stamped at the press')

        # With a photo: the instant of the captured frame. Half a second of preview passes first, so
        # a scan stamped at the press of SCAN would be told apart.
        b.click('#scan')
        b.wait("(() => { const v = document.querySelector('video'); return v && !v.hidden && v.readyState >= 2; })()",
               'the camera preview')
        opened = desk.now()
        shown = b.evaluate("document.querySelector('video').currentTime")
        b.wait("document.querySelector('video').currentTime > %f" % (shown + 0.5), 'half a second of preview')
        b.click('#shutter')
        released = desk.now()
        b.wait("!document.querySelector('#scan-photo').hidden", 'the photo')
        b.type('#scan-digits', '10000113')
        b.click('#log-scan')
        desk.wait(lambda: len([e for e in desk.doc['events'] if e['kind'] == 'tcScan']) == 2, 'the photographed scan')
        scan = desk.events('tcScan')[1]
        self.assertEqual(scan['timecode'], '10:00:01:13')
        self.assertGreater(scan['at'], opened, 'the frame, not the press of SCAN')
        self.assertLessEqual(scan['at'], released + STAMP_SLACK, 'a frame shown when the shutter was released')
        self.assertEqual(b.evaluate("(() => { const c = document.querySelector('#scan-photo'); return c.width > 0 && c.height > 0; })()"),
                         True, 'the photo holds the frame')

        b.type('#marker-label', 'Slate 4/2 "B"')
        marker = self.stamped(lambda: b.click('#marker'), 'marker')
        self.assertEqual((marker['label'], marker['cameraID']), ('Slate 4/2 "B"', camera['id']))

        stop = self.stamped(lambda: b.click('#rec'), 'recStop')
        self.assertGreater(stop['at'], start['at'])
        b.wait("document.querySelector('#rec').innerText.includes('REC')", 'the take ended')
        b.wait("!document.querySelector('#link').innerText.includes('UNCONFIRMED')", 'everything delivered')

        # The downloaded log is the phone's whole log, and the desk's command reads it unchanged.
        b.click('#download')
        files = wait_until(lambda: glob.glob(os.path.join(b.downloads, '*.tallyhive')), 'the downloaded log')
        self.assertEqual([os.path.basename(f) for f in files], ['DAY 2 STAGE B - Anna.tallyhive'])
        with open(files[0], 'rb') as f:
            data = f.read()
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, 'merged.tallyhive')
            subprocess.run([TALLYHIVE, 'merge', files[0], '-o', out], check=True, capture_output=True)
            with open(out, 'rb') as f:
                self.assertEqual(f.read(), data)
        downloaded = json.loads(data)
        self.assertEqual(sorted(e['id'] for e in downloaded['events']), sorted(e['id'] for e in desk.events()))
        self.assertEqual([e['kind'] for e in downloaded['events']], ['recStart', 'tcScan', 'tcScan', 'marker', 'recStop'])

    def test_an_existing_camera_is_taken_over_and_the_others_are_shown(self):
        desk, b = self.desk, self.browser
        now = desk.now()
        desk.change(lambda d: d['cameras'].extend([
            {'address': '', 'id': 'CCCCCCCC-0000-4000-8000-000000000001', 'kind': 'camera', 'link': 'bluetooth',
             'model': 'ILME-FX6V', 'name': 'CAM A', 'note': '', 'ownerID': 'OTHER', 'ownerName': 'BEA',
             'removed': False, 'updatedAt': now - 100},
            {'address': '', 'id': 'CCCCCCCC-0000-4000-8000-000000000002', 'kind': 'recorder', 'link': 'scan',
             'model': '', 'name': 'SOUND A', 'note': '', 'ownerID': '', 'ownerName': '',
             'removed': False, 'updatedAt': now - 100},
            {'address': '', 'id': 'CCCCCCCC-0000-4000-8000-000000000003', 'kind': 'camera', 'link': 'wifi',
             'model': '', 'name': 'CAM GONE', 'note': '', 'ownerID': '', 'ownerName': '',
             'removed': True, 'updatedAt': now - 100}]) or d['events'].extend([
                 {'at': now - 75, 'cameraID': 'CCCCCCCC-0000-4000-8000-000000000001', 'id': 'EEEEEEEE-0000-4000-8000-000000000001', 'kind': 'recStart'},
                 {'at': now - 30, 'id': 'EEEEEEEE-0000-4000-8000-000000000002', 'kind': 'marker', 'label': 'LUNCH'}]))
        b.open(self.link)
        b.wait("document.querySelectorAll('#camera-choices .choice').length === 2", 'the two active cameras')
        self.assertEqual(b.evaluate("[...document.querySelectorAll('#camera-choices .choice-name')].map(e => e.innerText)"),
                         ['CAM A', 'SOUND A'], 'a removed camera is not offered')
        self.assertEqual(b.text('#add-camera'), 'ADD CAM B')
        b.type('#operator-name', 'Cai')
        b.blur()
        b.click('[data-camera="CCCCCCCC-0000-4000-8000-000000000002"]')
        desk.wait(lambda: desk.doc['cameras'][1]['ownerName'] == 'Cai', 'the phone owning SOUND A')
        self.assertEqual(desk.doc['cameras'][1]['ownerID'], desk.hellos[-1]['device'])
        self.wait_synchronised()
        b.click('#tab-others')
        b.wait("document.querySelector('#others [data-camera]')", 'the other cameras')
        self.assertRegex(b.text('#other-cameras'), r'CAM A\s+ROLLING 01:1\d\s+ILME-FX6V / BLUETOOTH / BEA\s+LAST LOGGED 01:1\d AGO')
        self.assertRegex(b.text('#marker-list'), r'\d\d:\d\d:\d\d:\d\d\s+LUNCH')


class DigitsAtDropFrame(PageTest):
    fps = (30, True)

    def test_digits_that_drop_frame_timecode_skips_cannot_be_logged(self):
        b = self.browser
        self.join()
        b.click('#scan')
        b.type('#scan-digits', '10010000')
        b.wait("document.querySelector('#scan-problem').innerText.includes('skips frames 00 and 01')", 'the drop-frame check')
        self.assertEqual(b.evaluate("document.querySelector('#log-scan').disabled"), True)
        self.assertEqual(b.text('#scan-shown'), '10:01:00;00')
        b.click('#drop-frame')
        b.wait("document.querySelector('#scan-shown').innerText === '10:01:00:00'", 'non-drop digits')
        b.click('#log-scan')
        self.desk.wait(lambda: any(e['kind'] == 'tcScan' for e in self.desk.doc['events']), 'the scan')
        self.assertEqual(self.desk.events('tcScan')[0]['timecode'], '10:01:00:00')


class NothingLost(PageTest):
    def test_a_reload_and_unanswered_documents_lose_no_event(self):
        b, desk = self.browser, self.desk
        self.join('Dan')
        desk.wait(lambda: desk.doc['cameras'], 'the camera')
        desk.deaf = True
        b.click('#rec')
        b.type('#marker-label', 'kept')
        b.click('#marker')
        b.wait("document.querySelector('#link').innerText.includes('2 UNCONFIRMED')", 'the count of undelivered events')
        self.assertEqual(desk.events(), [], 'the desk took nothing')

        b.reload()
        b.wait("document.querySelector('#operate') && document.querySelector('#rec').innerText.includes('STOP')",
               'the take still running after the reload')
        desk.deaf = False
        desk.drop_all()
        desk.wait(lambda: len(desk.doc['events']) == 2, 'both events, sent again after reconnecting')
        self.assertEqual([e['kind'] for e in desk.events()], ['recStart', 'marker'])
        b.wait("document.querySelector('#link').innerText.includes('CLOCK WITHIN') && !document.querySelector('#link').innerText.includes('UNCONFIRMED')",
               'everything delivered')


class TheLaptopsWords(PageTest):
    def test_a_refusal_is_shown_and_the_page_tries_again_unless_it_cannot_help(self):
        b, desk = self.browser, self.desk
        self.join()
        hellos = len(desk.hellos)
        desk.close_all(4004, 'Too many messages.')
        b.wait("document.querySelector('#link').innerText.includes('Too many messages.')", 'the reason shown')
        desk.wait(lambda: len(desk.hellos) > hellos, 'a new hello after the refusal')
        self.wait_synchronised()
        desk.close_all(4001, 'This code is for another session.')
        b.wait("document.querySelector('#link').className.includes('closed')", 'the link given up')
        self.assertIn('This code is for another session.', self.status())

    def test_a_camera_taken_out_stops_this_phone_logging_for_it(self):
        b, desk = self.browser, self.desk
        self.join()
        desk.wait(lambda: desk.doc['cameras'], 'the camera')

        def remove(d):
            d['cameras'][0]['removed'] = True
            d['cameras'][0]['updatedAt'] += 1
        desk.change(remove)
        b.wait("document.querySelector('#operate').innerText.includes('CAM A was taken out of the session')", 'the notice')
        self.assertEqual(b.evaluate("['#rec', '#scan', '#marker'].map(s => document.querySelector(s).disabled)"), [True] * 3)

    def test_the_end_for_everyone_reaches_the_page_and_its_last_log_the_desk(self):
        b, desk = self.browser, self.desk
        self.join()
        self.stamped(lambda: b.click('#rec'), 'recStart')
        ended = desk.now()

        def end(d):
            d['endedAt'] = ended
            d['endedForAll'] = ended
        desk.change(end)
        b.wait("document.querySelector('#operate').innerText.includes('ended the session for everyone')", 'the notice')
        desk.wait(lambda: any(e['kind'] == 'linkLost' for e in desk.doc['events']), 'the phone closing its take')
        lost = desk.events('linkLost')[0]
        self.assertGreaterEqual(lost['at'], ended - STAMP_SLACK)
        self.assertEqual(b.evaluate("document.querySelector('#rec').disabled"), True)
        b.click('#tab-others')
        b.wait("document.querySelector('#others').innerText.includes('SESSION ENDED')", 'the notice among the others')


class TheJoinSecret(PageTest):
    def test_the_hello_proves_the_links_secret_over_the_desks_challenge(self):
        self.join()
        self.assertEqual(len(self.desk.hellos), 1)
        self.assertEqual(self.desk.refused, [])
        self.assertRegex(self.desk.hellos[0]['proof'], r'^[A-Za-z0-9_-]{43}$')
        # The secret itself never left the phone: not in a request, not in a message, not in a document.
        secret = link_payload(self.link)[8]
        b, desk = self.browser, self.desk
        b.click('#rec')
        desk.wait(lambda: any(e['kind'] == 'recStart' for e in desk.doc['events']), 'the take')
        with desk.lock:
            sent = desk.requests + [t.decode() for t in desk.texts] + [d.decode() for d in desk.received]
        self.assertGreater(len(sent), 3)
        self.assertEqual([s for s in sent if secret in s], [])

    def test_a_link_without_a_secret_asks_to_scan_again_and_connects_nowhere(self):
        b = self.browser
        b.open(link_with_payload(self.link, link_payload(self.link)[:8]))
        b.wait("document.querySelector('#old-link')", 'the notice')
        self.assertEqual(b.text('#old-link').strip(), 'SCAN THE CODE AGAIN\nThis code is from an older version of the laptop\'s '
                         'session and cannot join it. Scan the code on the laptop again.')
        self.assertEqual(b.text('#session').strip(), 'DAY 2 STAGE B · 25 FPS')
        self.assertEqual(self.desk.upgrades, 0)

    def test_a_link_with_another_secret_is_refused_and_the_page_gives_up(self):
        b = self.browser
        payload = link_payload(self.link)
        payload[8] = 'AAECAwQFBgcICQoLDA0ODw'
        b.open(link_with_payload(self.link, payload))
        b.wait("document.querySelector('#link').className.includes('closed')", 'the link given up')
        self.assertEqual(self.status().strip(), 'Scan the code on the laptop again.')
        self.assertEqual(self.desk.hellos, [])
        self.assertEqual(len(self.desk.refused), 1)


class TheSavingAlert(PageTest):
    def test_the_alert_stays_while_the_laptop_cannot_save_and_goes_when_it_can(self):
        b, desk = self.browser, self.desk
        self.join()
        self.assertEqual(b.evaluate("document.querySelector('#alert').hidden"), True)
        desk.saving('No space left on device')
        b.wait("!document.querySelector('#alert').hidden", 'the alert')
        self.assertEqual(b.text('#alert').strip(), 'THE LAPTOP CANNOT SAVE\nThe laptop cannot save the session (No space left on '
                         'device). Keep this page open: this phone keeps the session\'s log. DOWNLOAD LOG saves a copy.')
        # In sight whatever the screen and however far it is scrolled.
        b.click('#tab-others')
        b.evaluate("window.scrollTo(0, document.body.scrollHeight)")
        self.assertEqual(b.evaluate("(() => { const r = document.querySelector('#alert').getBoundingClientRect();"
                                    " return r.top >= 0 && r.bottom <= innerHeight; })()"), True)
        # It lasts through a lost link, and the laptop says it again to the new connection.
        hellos = len(desk.hellos)
        desk.drop_all()
        desk.wait(lambda: len(desk.hellos) > hellos, 'the page back')
        self.wait_synchronised()
        self.assertEqual(b.evaluate("document.querySelector('#alert').hidden"), False)
        desk.saving(None)
        b.wait("document.querySelector('#alert').hidden", 'the alert gone')


class NoSession(PageTest):
    def test_a_link_without_a_session_says_so_and_connects_nowhere(self):
        b = self.browser
        b.open(self.desk.origin + '/tallyhive/app/#j=bm90IGEgc2Vzc2lvbg')
        b.wait("document.querySelector('#no-session')", 'the notice')
        self.assertIn('NO SESSION IN THIS LINK', b.text('#no-session'))
        self.assertEqual(self.desk.hellos, [])


if __name__ == '__main__':
    unittest.main(verbosity=2)
