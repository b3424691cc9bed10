#!/usr/bin/env python3
"""bench/lsp_bench.py: tabulon-lsp timed as an editor drives it.

Drives the server over its standard input and output (JSON-RPC with
Content-Length framing) on a tree, and prints one line per figure:
  start_ns        spawn to the answer of the first workspace/symbol
                  (which waits for the first scan): initialised and
                  answering
  edit_ns         median: didChange of one open program (full text, a
                  comment line added) to the answer of the request after
                  it, which the server answers once the new text is
                  scanned; server_ms: the server's own time for it, from
                  its $/logTrace (the trace is on)
  copybook_ns     median: didChange of an open copybook to the answer of
                  a request made right after it (the programs that copy it
                  are scanned again first); with how many copy it
  incoming_ns     median: callHierarchy/incomingCalls of HUB program, and
                  how many callers it lists, in how many bytes of JSON
  floor_ns        median: a request with an empty answer, the round trip
                  that every answer costs this client
  rss_kib         the server's resident set after the first scan, its
                  peak, and after EDITS more edits (flat over edits)
Usage: lsp_bench.py SERVER TREE COPYDIR HUB PROGRAM COPYBOOK EDITS ROUNDS
"""
import json
import os
import statistics
import subprocess
import sys
import time


class Client:
    def __init__(self, server):
        self.process = subprocess.Popen([server, "--stdio"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        self.next_id = 1
        self.buffer = b""

    def send(self, message):
        body = json.dumps(message).encode()
        self.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.process.stdin.flush()

    def receive(self):
        while True:
            end = self.buffer.find(b"\r\n\r\n")
            if end >= 0:
                length = int(self.buffer[:end].split(b":")[1])
                if len(self.buffer) >= end + 4 + length:
                    body = self.buffer[end + 4:end + 4 + length]
                    self.buffer = self.buffer[end + 4 + length:]
                    return json.loads(body)
            chunk = os.read(self.process.stdout.fileno(), 1 << 20)
            if not chunk:
                raise SystemExit("lsp_bench: the server closed its output")
            self.buffer += chunk

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request(self, method, params):
        ident = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": ident, "method": method, "params": params})
        return self.until(lambda m: m.get("id") == ident and "method" not in m)

    def traced(self, method, params):
        """The request's answer and the server's own time for it (ms)."""
        answer = self.request(method, params)
        trace = self.until(lambda m: m.get("method") == "$/logTrace")
        return answer, float(trace["params"]["message"].split(" answered in ")[1].split()[0])

    def until(self, test):
        while True:
            message = self.receive()
            if "method" in message and "id" in message:  # a request of the server
                self.send({"jsonrpc": "2.0", "id": message["id"], "result": None})
                continue
            if test(message):
                return message

    def rss(self):
        status = open("/proc/%d/status" % self.process.pid).read()
        fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
        return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])


def uri(path):
    return "file://" + os.path.abspath(path)


def main():
    server, tree, copydir, hub, program, copybook, edits, rounds = sys.argv[1:9]
    edits, rounds = int(edits), int(rounds)
    start = time.monotonic_ns()
    client = Client(server)
    client.request("initialize", {"rootUri": uri(tree), "capabilities": {}, "trace": "messages",
                                  "initializationOptions": {"copyDirectories": [copydir]}})
    client.notify("initialized", {})
    symbols, _ = client.traced("workspace/symbol", {"query": "A"})
    start_ns = time.monotonic_ns() - start
    assert "result" in symbols
    print("start_ns %d" % start_ns)
    rss_scanned, peak_scanned = client.rss()

    # One program open, edited again and again.
    text = open(program, encoding="latin-1").read()
    program_uri = uri(program)
    client.notify("textDocument/didOpen", {"textDocument": {
        "uri": program_uri, "languageId": "cobol", "version": 1, "text": text}})
    client.until(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                 and m["params"]["uri"] == program_uri)
    version = 1
    samples = []
    server_samples = []

    def edit(record):
        nonlocal version
        version += 1
        changed = text + "      * edit %d\n" % version
        began = time.monotonic_ns()
        client.notify("textDocument/didChange", {
            "textDocument": {"uri": program_uri, "version": version},
            "contentChanges": [{"text": changed}]})
        # A comment changes no diagnostic: the request after it is answered
        # once the scan of the new text is done.
        _, server_ms = client.traced("textDocument/hover", {
            "textDocument": {"uri": program_uri}, "position": {"line": 0, "character": 0}})
        if record:
            samples.append(time.monotonic_ns() - began)
            server_samples.append(server_ms)

    for _ in range(rounds):
        edit(True)
    print("edit_ns %d server_ms %.3f" % (statistics.median(samples),
                                         statistics.median(server_samples)))

    # A copybook that many programs copy.
    book_text = open(copybook, encoding="latin-1").read()
    book_uri = uri(copybook)
    client.notify("textDocument/didOpen", {"textDocument": {
        "uri": book_uri, "languageId": "cobol", "version": 1, "text": book_text}})
    users, _ = client.traced("textDocument/references", {
        "textDocument": {"uri": book_uri}, "position": {"line": 0, "character": 0},
        "context": {"includeDeclaration": False}})
    users = users["result"]
    book_samples = []
    book_server = []
    for round_number in range(max(3, rounds // 4)):
        began = time.monotonic_ns()
        client.notify("textDocument/didChange", {
            "textDocument": {"uri": book_uri, "version": 2 + round_number},
            "contentChanges": [{"text": book_text + "      * edit %d\n" % round_number}]})
        _, server_ms = client.traced("workspace/symbol", {"query": "ZZZZ"})
        book_samples.append(time.monotonic_ns() - began)
        book_server.append(server_ms)
    print("copybook_ns %d users %d server_ms %.3f" % (statistics.median(book_samples), len(users),
                                                      statistics.median(book_server)))

    # Incoming calls of the hub.
    item = {"name": hub, "kind": 12, "uri": uri(tree), "range": {
        "start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 0}},
        "selectionRange": {"start": {"line": 0, "character": 0},
                           "end": {"line": 0, "character": 0}},
        "data": {"type": "program", "key": hub}}
    incoming_samples = []
    incoming_server = []
    callers = 0
    for _ in range(rounds):
        began = time.monotonic_ns()
        answer, server_ms = client.traced("callHierarchy/incomingCalls", {"item": item})
        incoming_samples.append(time.monotonic_ns() - began)
        incoming_server.append(server_ms)
        callers = len(answer["result"])
    floor_samples = []
    for _ in range(rounds):
        began = time.monotonic_ns()
        client.traced("workspace/symbol", {"query": "ZZZZ"})
        floor_samples.append(time.monotonic_ns() - began)
    print("incoming_ns %d callers %d bytes %d server_ms %.3f" % (
        statistics.median(incoming_samples), callers, len(json.dumps(answer)),
        statistics.median(incoming_server)))
    print("floor_ns %d" % statistics.median(floor_samples))

    rss_before, _ = client.rss()
    for _ in range(edits):
        edit(False)
    rss_after, peak = client.rss()
    print("rss_kib scanned %d peak %d before_edits %d after_edits %d edits %d"
          % (rss_scanned, peak, rss_before, rss_after, edits))
    client.request("shutdown", None)
    client.notify("exit", None)
    client.process.wait()


if __name__ == "__main__":
    main()
