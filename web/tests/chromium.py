# SPDX-License-Identifier: MIT
"""Debian's chromium, headless, driven through the DevTools protocol over
one WebSocket (python3-websocket), with flat sessions for the page and its
workers.  No browser is downloaded: the system's /usr/bin/chromium runs."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

import websocket  # Debian: python3-websocket


class DevToolsError(RuntimeError):
    pass


class Chromium:
    """A headless chromium with a fresh profile and no background traffic
    (the flags keep it from looking for updates, sync and the like)."""

    def __init__(self, binary='/usr/bin/chromium', width=1280, height=900):
        if not shutil.which(binary):
            raise FileNotFoundError(f'{binary} is missing: run scripts/install-deps web')
        self.profile = tempfile.mkdtemp(prefix='tolvex-chromium-')
        self.process = subprocess.Popen(
            [binary, '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
             '--no-first-run', '--disable-background-networking', '--disable-component-update',
             '--disable-sync', '--disable-default-apps', '--disable-extensions',
             '--hide-scrollbars', '--mute-audio', f'--window-size={width},{height}',
             f'--user-data-dir={self.profile}', '--remote-debugging-port=0', 'about:blank'],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        address = self._devtools_address()
        self.socket = websocket.create_connection(address, timeout=None, suppress_origin=True)
        self.next_id = 0
        self.replies = {}
        self.events = []
        self.lock = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _devtools_address(self):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            line = self.process.stderr.readline()
            if not line and self.process.poll() is not None:
                break
            found = re.search(r'DevTools listening on (ws://\S+)', line)
            if found:
                # Keep reading chromium's own messages so its pipe never fills.
                threading.Thread(target=self.process.stderr.read, daemon=True).start()
                return found.group(1)
        raise DevToolsError('chromium did not start its DevTools endpoint')

    def _read(self):
        while True:
            try:
                message = json.loads(self.socket.recv())
            except Exception:  # the connection closed
                with self.lock:
                    self.lock.notify_all()
                return
            with self.lock:
                if 'id' in message:
                    self.replies[message['id']] = message
                else:
                    self.events.append(message)
                self.lock.notify_all()

    def send(self, method, params=None, session=None, timeout=120):
        with self.lock:
            self.next_id += 1
            number = self.next_id
        message = {'id': number, 'method': method, 'params': params or {}}
        if session:
            message['sessionId'] = session
        self.socket.send(json.dumps(message))
        deadline = time.monotonic() + timeout
        with self.lock:
            while number not in self.replies:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise DevToolsError(f'{method}: no answer in {timeout} s')
                self.lock.wait(left)
            reply = self.replies.pop(number)
        if 'error' in reply:
            raise DevToolsError(f'{method}: {reply["error"]}')
        return reply['result']

    def mark(self):
        """The place in the events of what comes next, for wait_for."""
        with self.lock:
            return len(self.events)

    def wait_for(self, predicate, timeout=120, what='an event', since=0):
        """The first event from the mark `since` on (0: all received) that
        `predicate` accepts, waiting for it when there is none yet."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for event in self.events[since:]:
                    if predicate(event):
                        return event
                left = deadline - time.monotonic()
                if left <= 0:
                    raise DevToolsError(f'no {what} in {timeout} s')
                self.lock.wait(left)

    def events_named(self, method):
        with self.lock:
            return [event for event in self.events if event['method'] == method]

    def close(self):
        try:
            self.send('Browser.close', timeout=10)
        except Exception:
            pass
        try:
            self.socket.close()
        finally:
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    """The browser's first tab, with the network watched in it and in every
    worker it starts."""

    def __init__(self, browser):
        self.browser = browser
        targets = browser.send('Target.getTargets')['targetInfos']
        target = next(t for t in targets if t['type'] == 'page')
        self.session = browser.send('Target.attachToTarget',
                                    {'targetId': target['targetId'], 'flatten': True})['sessionId']
        for method in ('Page.enable', 'Runtime.enable', 'Network.enable', 'Log.enable'):
            self.send(method)
        # Workers pause until their network is watched too.
        self.send('Target.setAutoAttach',
                  {'autoAttach': True, 'waitForDebuggerOnStart': True, 'flatten': True})
        self.worker_sessions = []
        threading.Thread(target=self._watch_workers, daemon=True).start()

    def _watch_workers(self):
        while True:
            try:
                event = self.browser.wait_for(
                    lambda e: e['method'] == 'Target.attachedToTarget' and
                    e['params']['targetInfo']['type'] == 'worker' and
                    e['params']['sessionId'] not in self.worker_sessions, timeout=3600)
            except DevToolsError:
                return
            session = event['params']['sessionId']
            self.worker_sessions.append(session)
            try:
                self.browser.send('Network.enable', session=session)
                self.browser.send('Runtime.enable', session=session)
                self.browser.send('Runtime.runIfWaitingForDebugger', session=session)
            except DevToolsError:
                pass

    def send(self, method, params=None, timeout=120):
        return self.browser.send(method, params, session=self.session, timeout=timeout)

    def open(self, url):
        since = self.browser.mark()
        self.send('Page.navigate', {'url': url})
        self.browser.wait_for(lambda e: e['method'] == 'Page.loadEventFired' and
                              e.get('sessionId') == self.session, what='page load', since=since)

    def evaluate(self, expression, timeout=300):
        """The value of `expression` (awaited when it is a promise)."""
        reply = self.send('Runtime.evaluate',
                          {'expression': expression, 'awaitPromise': True,
                           'returnByValue': True, 'timeout': timeout * 1000}, timeout=timeout + 10)
        if 'exceptionDetails' in reply:
            details = reply['exceptionDetails']
            text = details.get('exception', {}).get('description') or details.get('text')
            raise DevToolsError(f'{expression[:80]}...: {text}')
        return reply['result'].get('value')

    def wait_until(self, expression, timeout=300):
        """Waits for `expression` to be true.  An expression that throws,
        as one reading an element the page has not drawn yet, counts as not
        yet true; its last error is reported if it never becomes true."""
        deadline = time.monotonic() + timeout
        error = None
        while time.monotonic() < deadline:
            try:
                if self.evaluate(expression):
                    return
                error = None
            except DevToolsError as thrown:
                error = thrown
            time.sleep(0.1)
        raise DevToolsError(f'not true within {timeout} s: {expression}'
                            + (f' (last: {error})' if error else ''))

    def set_files(self, selector, paths):
        root = self.send('DOM.getDocument')['root']['nodeId']
        node = self.send('DOM.querySelector', {'nodeId': root, 'selector': selector})['nodeId']
        self.send('DOM.setFileInputFiles', {'nodeId': node, 'files': [str(p) for p in paths]})

    def requests(self):
        """Every URL the page and its workers asked for."""
        sessions = {self.session, *self.worker_sessions}
        return [event['params']['request']['url']
                for event in self.browser.events_named('Network.requestWillBeSent')
                if event.get('sessionId') in sessions]

    def console_errors(self):
        sessions = {self.session, *self.worker_sessions}
        errors = [event['params']['exceptionDetails'].get('exception', {}).get('description')
                  or event['params']['exceptionDetails'].get('text')
                  for event in self.browser.events_named('Runtime.exceptionThrown')
                  if event.get('sessionId') in sessions]
        errors += [event['params']['entry']['text']
                   for event in self.browser.events_named('Log.entryAdded')
                   if event.get('sessionId') in sessions and
                   event['params']['entry']['level'] == 'error']
        return errors

    def screenshot(self, path):
        """The whole page, however long, as PNG."""
        metrics = self.send('Page.getLayoutMetrics')['cssContentSize']
        shot = self.send('Page.captureScreenshot', {
            'format': 'png', 'captureBeyondViewport': True,
            'clip': {'x': 0, 'y': 0, 'width': metrics['width'], 'height': metrics['height'],
                     'scale': 1}})
        import base64
        with open(path, 'wb') as file:
            file.write(base64.b64decode(shot['data']))


def downloads_to(browser, folder):
    os.makedirs(folder, exist_ok=True)
    browser.send('Browser.setDownloadBehavior',
                 {'behavior': 'allow', 'downloadPath': str(folder), 'eventsEnabled': True})
