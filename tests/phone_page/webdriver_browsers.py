"""Debian's Firefox ESR (over WebDriver BiDi, which it speaks itself) and WebKit, Safari's engine
(WebKitWebDriver driving WebKitGTK's MiniBrowser in a private Xvfb display), with the calls the page's
browser tests make of headless_chromium.Chromium: open, evaluate, wait, text, click, type, blur,
screenshot, problems, close. Python's standard library only. Each accepts the stand-in desk's
certificate as a phone whose user accepted the laptop's once."""

import base64
import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

from headless_chromium import wait_until

WIDTH, HEIGHT = 390, 844


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class ScriptedBrowser:
    """What both drivers share: everything the tests do, done by script in the page."""

    def evaluate(self, expression):
        raise NotImplementedError

    def wait(self, expression, what, deadline=60):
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
        self.wait('(() => { const e = document.querySelector(%s); if (!e || e.disabled || e.hidden) return false;'
                  ' e.scrollIntoView({block: "center"}); e.click(); return true; })()' % json.dumps(selector),
                  'a usable ' + selector)

    def type(self, selector, text):
        self.evaluate('(() => { const e = document.querySelector(%s); e.focus(); e.value += %s;'
                      ' e.dispatchEvent(new Event("input", { bubbles: true })); })()' % (json.dumps(selector), json.dumps(text)))

    def blur(self):
        # A blur after typing commits the field, as leaving it does on a phone.
        self.evaluate('(() => { const e = document.activeElement; if (!e || e === document.body) return;'
                      ' e.dispatchEvent(new Event("change", { bubbles: true })); e.blur(); })()')


class WebSocketClient:
    """A plain ws:// client for the browser's own automation socket on loopback."""

    def __init__(self, url):
        host, rest = url[len('ws://'):].split('/', 1)
        address, port = host.rsplit(':', 1)
        self.sock = socket.create_connection((address, int(port)), timeout=60)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(('GET /%s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
                           'Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n' % (rest, host, key)).encode())
        head = b''
        while b'\r\n\r\n' not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError('the browser closed its automation socket')
            head += chunk
        if not head.startswith(b'HTTP/1.1 101'):
            raise ConnectionError(head.decode(errors='replace'))
        self.buffer = head.split(b'\r\n\r\n', 1)[1]
        self.sock.settimeout(None)

    def send(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        n = len(payload)
        head = bytes([0x81]) + (bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + struct.pack('>H', n) if n < 65536
                                 else bytes([0x80 | 127]) + struct.pack('>Q', n))
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def exact(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError('closed')
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def receive(self):
        """The next text message; None once the browser has closed."""
        parts = []
        try:
            while True:
                b0, b1 = self.exact(2)
                n = b1 & 0x7F
                if n == 126:
                    n = struct.unpack('>H', self.exact(2))[0]
                elif n == 127:
                    n = struct.unpack('>Q', self.exact(8))[0]
                payload = self.exact(n)
                if b0 & 0x0F == 0x8:
                    return None
                if b0 & 0x0F in (0x9, 0xA):
                    continue
                parts.append(payload)
                if b0 & 0x80:
                    return b''.join(parts).decode()
        except (ConnectionError, OSError):
            return None

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class Firefox(ScriptedBrowser):
    def __init__(self, program=None):
        self.program = program or os.environ.get('FIREFOX', 'firefox-esr')
        self.profile = tempfile.mkdtemp(prefix='phone-page-firefox-')
        self.process = subprocess.Popen(
            [self.program, '--headless', '--no-remote', '--profile', self.profile, '--remote-debugging-port', '0',
             '--window-size=%d,%d' % (WIDTH, HEIGHT), 'about:blank'],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=dict(os.environ, MOZ_CRASHREPORTER_DISABLE='1'))
        url = None
        for line in self.process.stderr:
            line = line.decode(errors='replace')
            if 'WebDriver BiDi listening on ' in line:
                url = line.split('WebDriver BiDi listening on ', 1)[1].strip()
                break
        if not url:
            raise AssertionError('Firefox gave no WebDriver BiDi address')
        # Its later words go nowhere, so that a full pipe never stalls it.
        def drain(stream):
            for _ in stream:
                pass
            stream.close()
        threading.Thread(target=drain, args=(self.process.stderr,), daemon=True).start()
        self.socket = WebSocketClient(url + '/session')
        self.cond = threading.Condition()
        self.replies, self.events, self.next_id = {}, [], 0
        threading.Thread(target=self.read, daemon=True).start()
        self.call('session.new', capabilities={'alwaysMatch': {'acceptInsecureCerts': True}})
        self.call('session.subscribe', events=['log.entryAdded'])
        self.context = self.call('browsingContext.getTree')['contexts'][0]['context']
        self.call('browsingContext.setViewport', context=self.context, viewport={'width': WIDTH, 'height': HEIGHT})

    def read(self):
        while True:
            text = self.socket.receive()
            with self.cond:
                if text is None:
                    self.events.append({'method': 'closed'})
                    self.cond.notify_all()
                    return
                message = json.loads(text)
                if 'id' in message:
                    self.replies[message['id']] = message
                else:
                    self.events.append(message)
                self.cond.notify_all()

    def call(self, method, deadline=60, **params):
        with self.cond:
            self.next_id += 1
            ident = self.next_id
        self.socket.send(json.dumps({'id': ident, 'method': method, 'params': params}))
        end = time.monotonic() + deadline
        with self.cond:
            while ident not in self.replies:
                if time.monotonic() > end or any(e.get('method') == 'closed' for e in self.events):
                    raise AssertionError('Firefox did not answer ' + method)
                self.cond.wait(0.2)
            reply = self.replies.pop(ident)
        if reply.get('type') == 'error':
            raise RuntimeError('%s: %s %s' % (method, reply.get('error'), reply.get('message')))
        return reply.get('result', {})

    def open(self, url):
        self.navigate(url)

    def navigate(self, url):
        self.call('browsingContext.navigate', context=self.context, url=url, wait='complete')

    def reload(self):
        self.call('browsingContext.reload', context=self.context, wait='complete')

    def evaluate(self, expression):
        # The value comes back as JSON text, so that it arrives as the page had it.
        result = self.call('script.evaluate', expression='(async () => JSON.stringify(await (%s)))()' % expression,
                           target={'context': self.context}, awaitPromise=True)
        if result.get('type') == 'exception':
            raise RuntimeError('in the page: %s' % result.get('exceptionDetails', {}).get('text'))
        value = result.get('result', {})
        return json.loads(value['value']) if value.get('type') == 'string' else None

    def screenshot(self, path):
        data = self.call('browsingContext.captureScreenshot', context=self.context)['data']
        with open(path, 'wb') as f:
            f.write(base64.b64decode(data))

    def problems(self):
        with self.cond:
            return [e['params'].get('text') for e in self.events
                    if e.get('method') == 'log.entryAdded' and e['params'].get('level') == 'error']

    def close(self):
        try:
            self.call('browser.close', deadline=20)
        except (AssertionError, RuntimeError, OSError):
            pass
        self.socket.close()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


class WebKit(ScriptedBrowser):
    def __init__(self, driver=None):
        self.driver = driver or os.environ.get('WEBKIT_DRIVER', 'WebKitWebDriver')
        self.home = tempfile.mkdtemp(prefix='phone-page-webkit-')
        # A display of its own: MiniBrowser is a GTK window.
        read_end, write_end = os.pipe()
        self.display = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1024x900x24', '-nolisten', 'tcp'],
                                        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b''
        while not number.endswith(b'\n'):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise AssertionError('Xvfb did not start')
            number += chunk
        os.close(read_end)
        self.port = free_port()
        environment = dict(os.environ, DISPLAY=':' + number.decode().strip(), HOME=self.home,
                           XDG_CONFIG_HOME=os.path.join(self.home, 'config'), XDG_DATA_HOME=os.path.join(self.home, 'data'),
                           XDG_CACHE_HOME=os.path.join(self.home, 'cache'))
        self.process = subprocess.Popen([self.driver, '--port=%d' % self.port], env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: self.ready(), 'WebKitWebDriver to listen')
        created = self.request('POST', '/session', {'capabilities': {'alwaysMatch': {
            'acceptInsecureCerts': True,
            # The driver's own MiniBrowser, in automation mode.
            'webkitgtk:browserOptions': {'args': ['--automation']}}}})
        self.session = created['sessionId']
        self.request('POST', self.path('/window/rect'), {'width': WIDTH, 'height': HEIGHT})

    def ready(self):
        try:
            return self.request('GET', '/status').get('ready')
        except (OSError, RuntimeError):
            return False

    def request(self, method, path, body=None, deadline=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request('http://127.0.0.1:%d%s' % (self.port, path), data=data, method=method,
                                     headers={'Content-Type': 'application/json'})
        try:
            with urllib.request.urlopen(req, timeout=deadline) as answer:
                return json.loads(answer.read()).get('value')
        except urllib.error.HTTPError as e:
            raise RuntimeError('%s %s: %s' % (method, path, e.read().decode(errors='replace')))

    def path(self, rest):
        return '/session/%s%s' % (self.session, rest)

    def open(self, url):
        self.navigate(url)

    def navigate(self, url):
        self.request('POST', self.path('/url'), {'url': url})

    def reload(self):
        self.request('POST', self.path('/refresh'), {})

    def evaluate(self, expression):
        script = ('const done = arguments[arguments.length - 1];'
                  ' (async () => JSON.stringify(await (%s)))().then(v => done({ v }), e => done({ e: String(e) }));' % expression)
        result = self.request('POST', self.path('/execute/async'), {'script': script, 'args': []})
        if 'e' in result:
            raise RuntimeError('in the page: %s' % result['e'])
        return json.loads(result['v']) if isinstance(result.get('v'), str) else None

    def screenshot(self, path):
        # What the page last changed, painted first.
        self.evaluate('new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))')
        with open(path, 'wb') as f:
            f.write(base64.b64decode(self.request('GET', self.path('/screenshot'))))

    def problems(self):
        # WebDriver classic reports nothing the page logs.
        return []

    def close(self):
        try:
            self.request('DELETE', self.path(''), deadline=30)
        except (OSError, RuntimeError):
            pass
        for process in (self.process, self.display):
            process.terminate()
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.home, ignore_errors=True)
