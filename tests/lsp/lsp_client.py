"""A scripted language-server client for the tests: frames messages, reads
the server's messages on a thread and answers its requests."""

import json
import queue
import subprocess
import sys
import threading

# Deep outlines are deeply nested JSON, which Python's reader reads by
# recursion: the reading thread gets the stack for it.
sys.setrecursionlimit(1000000)
threading.stack_size(512 * 1024 * 1024)

# How long to wait for a message the server owes before calling it hung. A
# guard against hangs only: the checks themselves take milliseconds.
PATIENCE = 600


class ServerDied(Exception):
    pass


class Client:
    def __init__(self, server, configuration=None, cwd=None):
        self.proc = subprocess.Popen(
            [server], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, cwd=cwd)
        self.messages = queue.Queue()
        self.seen = []  # every message read so far, in order
        self.next_id = 1
        # What workspace/configuration answers for the section "tarnwick".
        self.configuration = configuration if configuration is not None else {}
        self.registrations = []
        threading.Thread(target=self._read, daemon=True).start()

    # --- writing ---
    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def request(self, method, params=None):
        ident = self.next_id
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": ident, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return ident

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    def call(self, method, params=None):
        """Sends a request and returns its response (result or error)."""
        ident = self.request(method, params)
        return self.wait(lambda m: m.get("id") == ident and "method" not in m)

    # --- reading ---
    def _read(self):
        try:
            self._read_messages()
        except Exception as error:  # noqa: BLE001 - ends the wait below
            print("client: cannot read the server's output: %r" % error)
            self.messages.put(None)

    def _read_messages(self):
        stream = self.proc.stdout
        while True:
            length = None
            while True:
                line = stream.readline()
                if not line:
                    self.messages.put(None)
                    return
                line = line.strip()
                if not line:
                    break
                name, _, value = line.partition(b":")
                if name.lower() == b"content-length":
                    length = int(value)
            body = stream.read(length)
            message = json.loads(body)
            if "method" in message and "id" in message:
                self._answer(message)
            self.messages.put(message)

    def _answer(self, message):
        method = message["method"]
        if method == "workspace/configuration":
            result = [self.configuration for _ in message["params"]["items"]]
        else:
            if method == "client/registerCapability":
                self.registrations.extend(message["params"]["registrations"])
            result = None
        self.send({"jsonrpc": "2.0", "id": message["id"], "result": result})

    def wait(self, predicate):
        """The first message not yet taken that satisfies predicate; the
        messages passed over are kept in seen."""
        for index, message in enumerate(self.seen):
            if predicate(message):
                return self.seen.pop(index)
        while True:
            try:
                message = self.messages.get(timeout=PATIENCE)
            except queue.Empty:
                raise ServerDied("no message for %d s: the server hangs"
                                 % PATIENCE)
            if message is None:
                raise ServerDied("the server closed its output")
            if predicate(message):
                return message
            self.seen.append(message)

    def diagnostics(self, uri, version=None):
        """The next publishDiagnostics for uri (of the version, if given)."""
        def wanted(m):
            if m.get("method") != "textDocument/publishDiagnostics":
                return False
            params = m["params"]
            return params["uri"] == uri and (
                version is None or params.get("version") == version)
        return self.wait(wanted)["params"]

    # --- lifecycle ---
    def initialize(self, capabilities=None, **params):
        params.setdefault("processId", None)
        params.setdefault("rootUri", None)
        params["capabilities"] = capabilities or {}
        response = self.call("initialize", params)
        self.notify("initialized", {})
        return response

    def finish(self):
        """shutdown, exit; the exit status."""
        assert self.call("shutdown")["result"] is None
        self.notify("exit")
        return self.close()

    def close(self):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        status = self.proc.wait(timeout=PATIENCE)
        if status < 0:
            raise ServerDied("the server died by signal %d" % -status)
        return status
