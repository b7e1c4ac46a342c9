"""Debian's Chromium, headless, driven over the DevTools protocol on a pipe (no driver, no extra
package): open a page at phone size, evaluate script in it, click, type, take screenshots."""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

FLAGS = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--remote-debugging-pipe',
         # The stand-in's certificate is made for the run, as the laptop's is made once per laptop.
         '--ignore-certificate-errors',
         # A generated picture stands in for the phone's camera, and the permission is granted.
         '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream']


def wait_until(condition, what, deadline=60):
    """Asks `condition` until it gives a true value, which it returns, or fails after `deadline` seconds.
    A condition may give an exception instead of false: it is shown when the wait fails."""
    end = time.monotonic() + deadline
    last = None
    while time.monotonic() < end:
        last = condition()
        if last and not isinstance(last, Exception):
            return last
        time.sleep(0.05)
    raise AssertionError('waited in vain for %s (last: %r)' % (what, last))


class Chromium:
    def __init__(self, program=None, width=390, height=844):
        self.program = program or os.environ.get('CHROMIUM', 'chromium')
        self.profile = tempfile.mkdtemp(prefix='phone-page-chromium-')
        self.downloads = os.path.join(self.profile, 'downloads')
        os.mkdir(self.downloads)
        to_browser_r, to_browser_w = os.pipe()
        from_browser_r, from_browser_w = os.pipe()
        flags = FLAGS + ['--user-data-dir=' + self.profile, '--window-size=%d,%d' % (width, height)]
        if os.geteuid() == 0:
            flags.append('--no-sandbox')

        def wire():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen([self.program] + flags + ['about:blank'], pass_fds=(to_browser_r, from_browser_w, 3, 4),
                                        preexec_fn=wire, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.out = os.fdopen(to_browser_w, 'wb')
        self.inp = os.fdopen(from_browser_r, 'rb')
        self.next_id = 0
        self.replies = {}
        self.events = []
        self.cond = threading.Condition()
        threading.Thread(target=self.read, daemon=True).start()
        self.width, self.height = width, height
        self.session = None
        self.call('Browser.setDownloadBehavior', behavior='allow', downloadPath=self.downloads, eventsEnabled=True)

    def read(self):
        buf = b''
        while True:
            chunk = self.inp.read1(65536)
            if not chunk:
                with self.cond:
                    self.events.append({'method': 'closed'})
                    self.cond.notify_all()
                return
            buf += chunk
            while b'\0' in buf:
                raw, buf = buf.split(b'\0', 1)
                message = json.loads(raw)
                with self.cond:
                    if 'id' in message:
                        self.replies[message['id']] = message
                    else:
                        self.events.append(message)
                    self.cond.notify_all()

    def call(self, method, session=None, deadline=60, **params):
        with self.cond:
            self.next_id += 1
            ident = self.next_id
        message = {'id': ident, 'method': method, 'params': params}
        if session:
            message['sessionId'] = session
        self.out.write(json.dumps(message).encode() + b'\0')
        self.out.flush()
        end = time.monotonic() + deadline
        with self.cond:
            while ident not in self.replies:
                if time.monotonic() > end:
                    raise AssertionError('Chromium did not answer ' + method)
                self.cond.wait(0.2)
            reply = self.replies.pop(ident)
        if 'error' in reply:
            raise RuntimeError('%s: %s' % (method, reply['error']))
        return reply.get('result', {})

    def page(self, *methods):
        return self.call(*methods[:1], session=self.session, **(methods[1] if len(methods) > 1 else {}))

    # A phone-sized tab -----------------------------------------------------------------------------
    def open(self, url):
        target = self.call('Target.createTarget', url='about:blank')['targetId']
        self.session = self.call('Target.attachToTarget', targetId=target, flatten=True)['sessionId']
        for domain in ('Page', 'Runtime', 'Log'):
            self.call(domain + '.enable', session=self.session)
        self.call('Emulation.setDeviceMetricsOverride', session=self.session, width=self.width, height=self.height,
                  deviceScaleFactor=1, mobile=True)
        self.call('Emulation.setTouchEmulationEnabled', session=self.session, enabled=True)
        self.navigate(url)

    def navigate(self, url):
        self.call('Page.navigate', session=self.session, url=url)

    def reload(self):
        self.call('Page.reload', session=self.session)

    def evaluate(self, expression):
        result = self.call('Runtime.evaluate', session=self.session, expression=expression, awaitPromise=True,
                           returnByValue=True)
        if 'exceptionDetails' in result:
            raise RuntimeError('in the page: %s' % result['exceptionDetails'])
        return result['result'].get('value')

    def wait(self, expression, what, deadline=60):
        # An element found counts as found, though it cannot travel back by value.
        expression = '(async () => { const v = await (%s); return v instanceof Node ? true : v; })()' % expression

        def value():
            try:
                return self.evaluate(expression)
            except RuntimeError as e:
                return AssertionError(str(e))

        return wait_until(value, 'the page to show %s' % what, deadline)

    def text(self, selector):
        return self.evaluate('document.querySelector(%s)?.innerText ?? null' % json.dumps(selector))

    def click(self, selector):
        """A click as a finger gives it, at the element's centre, after waiting for it to be usable."""
        box = self.wait('(() => { const e = document.querySelector(%s); if (!e || e.disabled || e.hidden) return null;'
                        ' e.scrollIntoView({block: "center"}); const r = e.getBoundingClientRect();'
                        ' return r.width && r.height ? [r.x + r.width / 2, r.y + r.height / 2] : null; })()' % json.dumps(selector),
                        'a usable ' + selector)
        for kind in ('mousePressed', 'mouseReleased'):
            self.call('Input.dispatchMouseEvent', session=self.session, type=kind, x=box[0], y=box[1], button='left',
                      clickCount=1)

    def type(self, selector, text):
        self.evaluate('document.querySelector(%s).focus()' % json.dumps(selector))
        self.call('Input.insertText', session=self.session, text=text)

    def blur(self):
        self.evaluate('document.activeElement?.blur()')

    def screenshot(self, path):
        data = self.call('Page.captureScreenshot', session=self.session, format='png')['data']
        with open(path, 'wb') as f:
            f.write(base64.b64decode(data))

    def problems(self):
        """Exceptions and console errors the page raised, such as a resource the page's own security
        policy refused."""
        with self.cond:
            found = []
            for e in self.events:
                if e.get('method') == 'Runtime.exceptionThrown':
                    found.append(e['params']['exceptionDetails'].get('exception', {}).get('description', 'exception'))
                elif e.get('method') == 'Log.entryAdded' and e['params']['entry']['level'] == 'error':
                    found.append(e['params']['entry']['text'])
                elif e.get('method') == 'Runtime.consoleAPICalled' and e['params']['type'] == 'error':
                    found.append(str(e['params']['args']))
            return found

    def close(self):
        try:
            self.call('Browser.close', deadline=10)
        except (AssertionError, RuntimeError, OSError, ValueError):
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.out.close()
        self.inp.close()
        shutil.rmtree(self.profile, ignore_errors=True)
