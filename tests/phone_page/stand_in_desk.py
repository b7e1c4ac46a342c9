"""A stand-in for the desk's phone-page server, for driving the real page in a real browser.

It serves src/phone_page over HTTPS with a throwaway certificate, generates palette.css from
src/chart/palette.h as the desk does, and speaks the page's WebSocket protocol: its challenge first,
and a hello let in only with the proof of the join secret, checked here with Python's own hmac
against the secret of the link the real `tallyhive link` prints. Documents are combined by the real
`tallyhive merge`, so everything the page sends is read by the desk's own decoder. Python standard
library only; the test drives it through its methods.
"""

import base64
import hashlib
import hmac
import http.server
import json
import os
import re
import secrets
import shutil
import socket
import ssl
import struct
import subprocess
import tempfile
import threading
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
PAGE_DIR = os.path.join(TOP, 'src', 'phone_page')
PALETTE_H = os.path.join(TOP, 'src', 'chart', 'palette.h')
WS_GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11'

HEADERS = {
    'Cache-Control': 'no-cache',
    'Content-Security-Policy': "default-src 'self'; img-src 'self' blob: data:; connect-src 'self' wss:",
    'X-Content-Type-Options': 'nosniff',
}
TYPES = {'.html': 'text/html; charset=utf-8', '.css': 'text/css; charset=utf-8', '.js': 'text/javascript; charset=utf-8'}


def read_bytes(path):
    with open(path, 'rb') as f:
        return f.read()


def write_bytes(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def kebab(name):
    return re.sub(r'(?<=[a-z0-9])([A-Z])', r'-\1', name).lower()


def palette_css(header_text=None):
    """palette.css as the desk makes it: one custom property per palette entry, in palette.h's order,
    named in kebab-case (recRed gives --rec-red), as "#RRGGBB"."""
    text = header_text if header_text is not None else read_bytes(PALETTE_H).decode()
    body = text[text.index('namespace Palette'):]
    props = []
    for name, value in re.findall(r'inline constexpr Colour (\w+)\s*(\{[^}]*\}|= Colour::grey\([^)]*\));', body):
        numbers = [float(n) for n in re.findall(r'[0-9.]+', value)]
        rgb = numbers * 3 if len(numbers) == 1 else numbers
        props.append('--%s:#%s;' % (kebab(name), ''.join('%02X' % int(min(1, max(0, v)) * 255 + 0.5) for v in rgb)))
    return ':root{' + ''.join(props) + '}\n'


def encode(doc):
    """The desk's byte form: compact, sorted keys, "/" escaped."""
    return json.dumps(doc, sort_keys=True, separators=(',', ':'), ensure_ascii=False).replace('/', '\\/').encode()


def base64url(data):
    return base64.urlsafe_b64encode(data).decode().rstrip('=')


def link_payload(link):
    """The array a join link carries."""
    text = link.split('#j=', 1)[1]
    return json.loads(base64.urlsafe_b64decode(text + '=' * (-len(text) % 4)))


def link_with_payload(link, payload):
    """The join link with another payload, as an older or a forged one would be."""
    return link.split('#j=', 1)[0] + '#j=' + base64url(json.dumps(payload, separators=(',', ':')).encode())


def hello_proof(secret, nonce, session, device):
    """HMAC-SHA256 keyed with the secret's bytes over the label, the challenge, the session id and the
    device id, joined by zero bytes; URL-safe Base64 without padding."""
    message = '\0'.join(['tallyhive page hello', nonce, session, device]).encode()
    return base64url(hmac.new(secret, message, hashlib.sha256).digest())


def make_certificate(folder):
    key, cert = os.path.join(folder, 'key.pem'), os.path.join(folder, 'cert.pem')
    subprocess.run(['openssl', 'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
                    '-keyout', key, '-out', cert, '-days', '2', '-subj', '/CN=127.0.0.1',
                    '-addext', 'subjectAltName=IP:127.0.0.1'], check=True, capture_output=True)
    return cert, key


class Peer:
    """One page's WebSocket, after the handshake."""

    def __init__(self, sock):
        self.sock = sock
        self.lock = threading.Lock()
        self.hello = None
        self.closed = False
        self.nonce = base64url(secrets.token_bytes(16))

    def send_frame(self, opcode, payload):
        head = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            head += bytes([n])
        elif n < 65536:
            head += bytes([126]) + struct.pack('>H', n)
        else:
            head += bytes([127]) + struct.pack('>Q', n)
        with self.lock:
            if self.closed:
                return
            try:
                self.sock.sendall(head + payload)
            except OSError:
                self.closed = True

    def send_text(self, obj):
        self.send_frame(0x1, json.dumps(obj).encode())

    def send_doc(self, data):
        self.send_frame(0x2, data)

    def close(self, code, reason=''):
        self.send_frame(0x8, struct.pack('>H', code) + reason.encode())
        self.closed = True

    def drop(self):
        """Gone without a word, as when Wi-Fi drops or the laptop is killed."""
        self.closed = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def read_exact(self, n):
        data = b''
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError('closed')
            data += chunk
        return data

    def read_message(self):
        """(opcode, payload) of the next whole message; control frames come through as they are."""
        parts, first = [], None
        while True:
            b0, b1 = self.read_exact(2)
            opcode, n = b0 & 0x0F, b1 & 0x7F
            if n == 126:
                n = struct.unpack('>H', self.read_exact(2))[0]
            elif n == 127:
                n = struct.unpack('>Q', self.read_exact(8))[0]
            mask = self.read_exact(4) if b1 & 0x80 else b'\0\0\0\0'
            payload = bytes(c ^ mask[i % 4] for i, c in enumerate(self.read_exact(n)))
            if opcode >= 0x8:
                return opcode, payload
            if opcode != 0:
                first = opcode
            parts.append(payload)
            if b0 & 0x80:
                return first, b''.join(parts)


class StandInDesk:
    def __init__(self, tallyhive, name='DAY 2 STAGE B', fps=(25, False), zone=3600, clock_ahead=7200.25):
        self.tallyhive = tallyhive
        self.folder = tempfile.mkdtemp(prefix='stand-in-desk-')
        self.clock_ahead = clock_ahead
        self.lock = threading.Condition()
        self.peers = []
        self.hellos = []
        self.refused = []  # hellos closed for their proof
        self.upgrades = 0
        self.requests = []  # every HTTP request head, as it came
        self.texts = []  # every text message a page sent
        self.received = []
        self.deaf = False
        self.secret = None  # the join secret's bytes, once a link has been made
        self.saving_problem = None
        self.owner = str(uuid.uuid4()).upper()
        self.doc = {
            'cameras': [], 'events': [], 'fps': {'ntsc': fps[1], 'timebase': fps[0]},
            'id': str(uuid.uuid4()).upper(), 'name': name, 'ownerID': self.owner,
            'startedAt': round(self.now() - 600, 3), 'zone': zone,
        }
        self.data = encode(self.doc)
        cert, key = make_certificate(self.folder)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.minimum_version = ssl.TLSVersion.TLSv1_2
        self.context.load_cert_chain(cert, key)
        desk = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.1'

            def log_message(self, *args):
                pass

            def do_GET(self):
                desk.serve(self)

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.server.daemon_threads = True
        self.server.socket = self.context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        self.origin = 'https://127.0.0.1:%d' % self.port
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    # The session clock of this stand-in runs ahead of the machine's, so a page that stamped with its
    # own clock would be caught.
    def now(self):
        return time.time() + self.clock_ahead

    def join_link(self):
        path = os.path.join(self.folder, 'session.tallyhive')
        with self.lock:
            write_bytes(path, self.data)
        # The link names the page this stand-in serves, as it names the desk's. The command keeps the
        # session's secret in the settings of this stand-in's own.
        environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.folder, 'config'))
        link = subprocess.run([self.tallyhive, 'link', path, '--host', '127.0.0.1:%d' % self.port],
                              check=True, capture_output=True, text=True, env=environment).stdout.strip()
        secret = link_payload(link)[8]
        with self.lock:
            self.secret = base64.urlsafe_b64decode(secret + '==')
        return link

    def shutdown(self):
        self.drop_all()
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.folder, ignore_errors=True)

    # HTTP ------------------------------------------------------------------------------------
    def serve(self, h):
        with self.lock:
            self.requests.append(h.requestline + '\n' + str(h.headers))
        path = h.path.split('?')[0]
        if path == '/tallyhive/ws' and h.headers.get('Upgrade', '').lower() == 'websocket':
            return self.upgrade(h)
        if path == '/':
            return self.reply(h, 302, b'', extra={'Location': '/tallyhive/app/'})
        files = read_bytes(os.path.join(PAGE_DIR, 'files.txt')).decode().split()
        name = path[len('/tallyhive/app/'):] if path.startswith('/tallyhive/app/') else None
        if name == '':
            name = 'index.html'
        if name == 'palette.css':
            return self.reply(h, 200, palette_css().encode(), TYPES['.css'])
        if name in files:
            body = read_bytes(os.path.join(PAGE_DIR, name))
            return self.reply(h, 200, body, TYPES[os.path.splitext(name)[1]])
        self.reply(h, 404, b'Not found.', 'text/plain')

    def reply(self, h, status, body, ctype=None, extra=None):
        h.send_response(status)
        for k, v in {**HEADERS, **(extra or {})}.items():
            h.send_header(k, v)
        if ctype:
            h.send_header('Content-Type', ctype)
        h.send_header('Content-Length', str(len(body)))
        h.end_headers()
        h.wfile.write(body)

    def upgrade(self, h):
        if h.headers.get('Origin') != self.origin:
            return self.reply(h, 403, b'Wrong origin.', 'text/plain')
        accept = base64.b64encode(hashlib.sha1((h.headers['Sec-WebSocket-Key'] + WS_GUID).encode()).digest()).decode()
        h.send_response(101)
        h.send_header('Upgrade', 'websocket')
        h.send_header('Connection', 'Upgrade')
        h.send_header('Sec-WebSocket-Accept', accept)
        h.end_headers()
        h.wfile.flush()
        peer = Peer(h.connection)
        with self.lock:
            self.peers.append(peer)
            self.upgrades += 1
            self.lock.notify_all()
        # The desk speaks first.
        peer.send_frame(0x1, json.dumps({'nonce': peer.nonce, 'type': 'challenge'}, separators=(',', ':')).encode())
        try:
            self.talk(peer)
        except (ConnectionError, OSError, ssl.SSLError):
            pass
        finally:
            with self.lock:
                if peer in self.peers:
                    self.peers.remove(peer)
                self.lock.notify_all()
            h.close_connection = True

    # WebSocket protocol -----------------------------------------------------------------------
    def talk(self, peer):
        while not peer.closed:
            opcode, payload = peer.read_message()
            if opcode == 0x8:
                peer.send_frame(0x8, payload[:2])
                return
            if opcode == 0x9:
                peer.send_frame(0xA, payload)
                continue
            if opcode == 0x1:
                with self.lock:
                    self.texts.append(payload)
                message = json.loads(payload)
                if peer.hello is None:
                    if message.get('type') != 'hello':
                        return peer.close(4000, 'Say hello first.')
                    if message.get('session') != self.doc['id']:
                        return peer.close(4001, 'This code is for another session.')
                    with self.lock:
                        secret = self.secret
                    proof = message.get('proof')
                    expected = hello_proof(secret or b'', peer.nonce, self.doc['id'], str(message.get('device')))
                    if secret is None or not isinstance(proof, str) or not hmac.compare_digest(proof, expected):
                        with self.lock:
                            self.refused.append(message)
                            self.lock.notify_all()
                        return peer.close(4007, 'Scan the code on the laptop again.')
                    with self.lock:
                        self.hellos.append(message)
                        self.lock.notify_all()
                        data, problem = self.data, self.saving_problem
                        peer.hello = message
                    peer.send_text({'type': 'welcome', 'session': self.doc['id']})
                    if problem is not None:
                        peer.send_text({'problem': problem, 'type': 'saving'})
                    peer.send_doc(data)
                elif message.get('type') == 'time':
                    peer.send_text({'type': 'time', 'id': message['id'], 'at': self.now()})
            elif opcode == 0x2:
                if peer.hello is None:
                    return peer.close(4000, 'Say hello first.')
                self.receive(peer, payload)

    def receive(self, peer, data):
        with self.lock:
            self.received.append(data)
            self.lock.notify_all()
            if self.deaf:
                return
            merged, error = self.merge(data)
            if error:
                return peer.close(4002, 'The log could not be read: ' + error)
            changed = merged != self.data
            self.data = merged
            self.doc = json.loads(merged)
        if changed:
            self.broadcast()

    def merge(self, data):
        """The desk's live combining: `tallyhive merge`, keeping the desk's own end."""
        mine, theirs, out = (os.path.join(self.folder, n) for n in ('desk.tallyhive', 'phone.tallyhive', 'out.tallyhive'))
        write_bytes(mine, self.data)
        write_bytes(theirs, data)
        run = subprocess.run([self.tallyhive, 'merge', mine, theirs, '-o', out], capture_output=True, text=True)
        if run.returncode != 0:
            return None, run.stderr.strip().splitlines()[-1] if run.stderr.strip() else 'not a session log'
        merged = json.loads(read_bytes(out))
        if merged.get('id') != self.doc['id']:
            return None, 'another session'
        merged.pop('endedAt', None)
        if 'endedAt' in self.doc:
            merged['endedAt'] = self.doc['endedAt']
        return encode(merged), None

    # What the test does as the desk's user ---------------------------------------------------------
    def change(self, edit):
        with self.lock:
            doc = json.loads(self.data)
            edit(doc)
            self.doc = doc
            self.data = encode(doc)
        self.broadcast()

    def broadcast(self):
        with self.lock:
            peers, data = [p for p in self.peers if p.hello], self.data
        for p in peers:
            p.send_doc(data)

    def saving(self, problem):
        """As the desk tells its phones: why it cannot save, or None once it saves again."""
        with self.lock:
            self.saving_problem = problem
            peers = [p for p in self.peers if p.hello]
        message = {'type': 'saving'} if problem is None else {'problem': problem, 'type': 'saving'}
        for p in peers:
            p.send_text(message)

    def close_all(self, code, reason=''):
        with self.lock:
            peers = list(self.peers)
        for p in peers:
            p.close(code, reason)

    def drop_all(self):
        with self.lock:
            peers = list(self.peers)
        for p in peers:
            p.drop()

    def wait(self, condition, what, deadline=60):
        """Waits for condition() (called under the lock) to hold; fails with `what` after the deadline."""
        end = time.monotonic() + deadline
        with self.lock:
            while not condition():
                left = end - time.monotonic()
                if left <= 0:
                    raise AssertionError('the stand-in desk waited in vain for ' + what)
                self.lock.wait(min(left, 0.2))

    def events(self, kind=None):
        with self.lock:
            return [e for e in json.loads(self.data)['events'] if kind is None or e['kind'] == kind]
