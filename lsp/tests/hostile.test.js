// The bad input list: every fault answered with an error or a log
// message, the server still serving, nothing but protocol on stdout.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { bankTree, uriOf, startRaw } = require('./support');

function request(id, method, params = {}) { return { jsonrpc: '2.0', id, method, params }; }
function notification(method, params = {}) { return { jsonrpc: '2.0', method, params }; }

test('broken messages and streams get errors and the server goes on', async (t) => {
  const root = bankTree(t);
  const raw = startRaw(t);
  const w = (bytes) => raw.child.stdin.write(bytes);
  w(raw.frame(request(1, 'workspace/symbol', { query: '' })));  // before initialize
  await raw.until((m) => m.id === 1 && m.error && m.error.code === -32002);
  w(raw.frame(request(2, 'initialize', { rootUri: uriOf(root), capabilities: {} })));
  await raw.until((m) => m.id === 2 && m.result);
  w(raw.frame(request(3, 'initialize', { rootUri: uriOf(root), capabilities: {} })));
  await raw.until((m) => m.id === 3 && m.error && m.error.code === -32600);
  w(raw.frame('{"jsonrpc": "2.0", "id": 4, "method": '));  // malformed JSON
  await raw.until((m) => m.id === null && m.error && m.error.code === -32700);
  w('Content-Type: text/plain\r\n\r\n');  // no Content-Length
  w('Content-Length: 99999999999999999\r\n\r\n');  // past the limit
  w(raw.frame(request(5, 'workspace/symbol', { query: 'BNKM' })));
  const symbols = await raw.until((m) => m.id === 5);
  assert.equal(symbols.result[0].name, 'BNKMENU');
  assert.ok(raw.messages().filter((m) => m.method === 'window/logMessage').length >= 2);
  // A length longer than its body: the next message is still read.
  const short = '{"jsonrpc":"2.0","method":"x"}';
  w(`Content-Length: ${short.length + 30}\r\n\r\n${short}`);
  w(raw.frame(request(6, 'workspace/symbol', { query: 'BNKA' })));
  await raw.until((m) => m.id === 6 && m.result);
  // didChange of a file never opened; positions past the end.
  w(raw.frame(notification('textDocument/didChange', {
    textDocument: { uri: uriOf(path.join(root, 'BNKLOG.cbl')), version: 2 },
    contentChanges: [{ text: 'x' }] })));
  w(raw.frame(request(7, 'textDocument/definition', {
    textDocument: { uri: uriOf(path.join(root, 'BNKMENU.cbl')) },
    position: { line: 99999, character: 99999 } })));
  assert.equal((await raw.until((m) => m.id === 7)).result, null);
  w(raw.frame(request(8, 'no/such/method')));
  await raw.until((m) => m.id === 8 && m.error.code === -32601);
  w(raw.frame(notification('no/such/notification')));
  // A request and its cancellation in one piece: cancelled.
  w(Buffer.concat([raw.frame(request(9, 'workspace/symbol', { query: '' })),
                   raw.frame(notification('$/cancelRequest', { id: 9 }))]));
  await raw.until((m) => m.id === 9 && m.error && m.error.code === -32800);
  w(raw.frame(request(10, 'shutdown', null)));
  await raw.until((m) => m.id === 10);
  w(raw.frame(request(11, 'workspace/symbol', {})));
  await raw.until((m) => m.id === 11 && m.error.code === -32600);
  w(raw.frame(notification('exit')));
  assert.equal(await raw.exited, 0);
  // Notifications were never answered.
  assert.ok(!raw.messages().some((m) => m.id === undefined && m.result !== undefined));
});

test('10,000 requests in a burst all get their answers', async (t) => {
  const root = bankTree(t);
  const raw = startRaw(t);
  const pieces = [raw.frame(request(0, 'initialize', { rootUri: uriOf(root), capabilities: {} }))];
  for (let id = 1; id <= 10000; ++id) {
    pieces.push(raw.frame(request(id, 'workspace/symbol', { query: 'BNKLOG' })));
  }
  raw.child.stdin.write(Buffer.concat(pieces));
  await raw.until((m) => m.id === 10000, 60000);
  const answered = new Set(raw.messages().filter((m) => m.result).map((m) => m.id));
  assert.equal(answered.size, 10001);
});

test('a 100 MB buffer is taken and the server goes on', async (t) => {
  const root = bankTree(t);
  const raw = startRaw(t);
  raw.child.stdin.write(raw.frame(request(1, 'initialize', { rootUri: uriOf(root), capabilities: {} })));
  const line = "           DISPLAY 'A LINE OF A VERY LARGE PROGRAM'.\n";
  const text = '       PROCEDURE DIVISION.\n' + line.repeat(Math.ceil(100e6 / line.length));
  raw.child.stdin.write(raw.frame(notification('textDocument/didOpen', {
    textDocument: { uri: uriOf(path.join(root, 'HUGE.cbl')), languageId: 'cobol', version: 1, text } })));
  raw.child.stdin.write(raw.frame(request(2, 'workspace/symbol', { query: 'HUGE' })));
  const answer = await raw.until((m) => m.id === 2, 120000);
  assert.equal(answer.result[0].name, 'HUGE');
});

test('stdin closed in the middle of a message ends the server with status 1', async (t) => {
  const root = bankTree(t);
  const raw = startRaw(t);
  raw.child.stdin.write(raw.frame(request(1, 'initialize', { rootUri: uriOf(root), capabilities: {} })));
  await raw.until((m) => m.id === 1);
  raw.child.stdin.end('Content-Length: 100\r\n\r\n{"jsonrpc":');
  assert.equal(await raw.exited, 1);
  raw.messages();  // stdout is protocol, every byte
});
