"""The page's join, its proof of the secret, the older code and the saving alert in Firefox ESR and in
WebKit, Safari's engine, against the same stand-in desk as the Chromium tests: the WebCrypto HMAC,
the WebSocket and the page's layout are each browser's own."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser_test as cases  # noqa: E402
from webdriver_browsers import Firefox, WebKit  # noqa: E402


class LogsAMarker(cases.PageTest):
    def test_a_phone_joins_with_the_link_and_its_marker_reaches_the_desk(self):
        b, desk = self.browser, self.desk
        self.join('Eva')
        b.type('#marker-label', 'FROM ' + type(b).__name__.upper())
        marker = self.stamped(lambda: b.click('#marker'), 'marker')
        self.assertEqual(marker['label'], 'FROM ' + type(b).__name__.upper())
        self.assertEqual(desk.doc['cameras'][0]['ownerName'], 'Eva')
        b.wait("!document.querySelector('#link').innerText.includes('UNCONFIRMED')", 'the marker confirmed')


def each_browser(*bases):
    """The cases of `bases` once per browser, as classes of this module."""
    for browser in (Firefox, WebKit):
        for base in bases:
            name = browser.__name__ + base.__name__
            globals()[name] = type(name, (base,), {'make_browser': browser})


each_browser(LogsAMarker, cases.TheJoinSecret, cases.TheSavingAlert)
del LogsAMarker

if __name__ == '__main__':
    unittest.main(verbosity=2)
