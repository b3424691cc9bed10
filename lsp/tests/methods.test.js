// Every method of tabulon-lsp on the sample application, through the
// client library of VS Code.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { bankTree, uriOf, startServer, initialize, openDocument } = require('./support');

// Position of the first `word` on 0-based line `line` of a bank file.
function at(root, file, line, word) {
  const text = require('node:fs').readFileSync(path.join(root, file), 'utf8').split('\n')[line];
  const character = text.indexOf(word);
  assert.ok(character >= 0, `${word} on line ${line} of ${file}`);
  return { textDocument: { uri: uriOf(path.join(root, file)) },
           position: { line, character: character + 1 } };
}

function lineOf(root, file, word) {
  const lines = require('node:fs').readFileSync(path.join(root, file), 'utf8').split('\n');
  const line = lines.findIndex((text) => text.includes(word));
  assert.ok(line >= 0, `${word} in ${file}`);
  return line;
}

test('initialize reports progress and the capabilities', async (t) => {
  const root = bankTree(t);
  const server = startServer(t);
  const result = await initialize(server, root);
  assert.equal(result.capabilities.callHierarchyProvider, true);
  assert.equal(result.capabilities.positionEncoding, 'utf-16');
  assert.equal(result.serverInfo.name, 'tabulon-lsp');
  const symbols = await server.connection.sendRequest('workspace/symbol', { query: '' });
  assert.ok(symbols.some((s) => s.name === 'BNKMENU'));
  assert.ok(symbols.some((s) => s.name === 'BNKLOGW' && s.kind === 1), 'copybooks too');
  await server.connection.sendRequest('shutdown');
  await server.connection.sendNotification('exit');
  assert.equal(await server.exited, 0);
});

test('call hierarchy, definition, references, links, hover, symbols', async (t) => {
  const root = bankTree(t);
  const server = startServer(t);
  await initialize(server, root);
  const c = server.connection;
  // XCTL PROGRAM(WS-NEXT-PGM) in BNKMENU: one Variable item, its values out.
  const xctl = lineOf(root, 'BNKMENU.cbl', 'XCTL PROGRAM');
  const prepared = await c.sendRequest('textDocument/prepareCallHierarchy',
                                       at(root, 'BNKMENU.cbl', xctl, 'WS-NEXT-PGM'));
  assert.equal(prepared.length, 1);
  assert.equal(prepared[0].name, 'WS-NEXT-PGM');
  assert.equal(prepared[0].kind, 13);
  const outgoing = await c.sendRequest('callHierarchy/outgoingCalls', { item: prepared[0] });
  assert.deepEqual(outgoing.map((call) => call.to.name).sort(), ['BNKACCT', 'BNKXFER']);
  const incoming = await c.sendRequest('callHierarchy/incomingCalls', { item: prepared[0] });
  assert.deepEqual(incoming.map((call) => call.from.name), ['BNKMENU']);
  // Who calls BNKACCT: BNKMENU, at the XCTL's data name in BNKMENU.cbl.
  const account = await c.sendRequest('textDocument/prepareCallHierarchy',
                                      at(root, 'BNKACCT.cbl', 5, 'BNKACCT'));
  assert.equal(account.length, 1);
  const callers = await c.sendRequest('callHierarchy/incomingCalls', { item: account[0] });
  assert.ok(callers.some((call) => call.from.name === 'BNKMENU' &&
                         call.from.uri === uriOf(path.join(root, 'BNKMENU.cbl')) &&
                         call.fromRanges[0].start.line === xctl));
  // Definition of the data name: both candidate programs.
  const definitions = await c.sendRequest('textDocument/definition',
                                          at(root, 'BNKMENU.cbl', xctl, 'WS-NEXT-PGM'));
  assert.deepEqual(definitions.map((d) => path.basename(new URL(d.uri).pathname)).sort(),
                   ['BNKACCT.cbl', 'BNKXFER.cbl']);
  // References of BNKACCT: the XCTL.
  const references = await c.sendRequest('textDocument/references', {
    ...at(root, 'BNKACCT.cbl', 5, 'BNKACCT'), context: { includeDeclaration: false } });
  assert.ok(references.some((r) => r.uri.endsWith('/BNKMENU.cbl') && r.range.start.line === xctl));
  // A COPY: link, definition and references of the copybook.
  const fs = require('node:fs');
  let copier = null;
  for (const file of fs.readdirSync(root)) {
    if (!/\.(cbl|cob)$/.test(file)) continue;
    const lines = fs.readFileSync(path.join(root, file), 'utf8').split('\n');
    const line = lines.findIndex((text) => /\bCOPY\s+BNK/.test(text));
    if (line >= 0) { copier = { file, line, name: /COPY\s+(\w+)/.exec(lines[line])[1] }; break; }
  }
  assert.ok(copier, 'a bank program copies a copybook');
  const links = await c.sendRequest('textDocument/documentLink',
                                    { textDocument: { uri: uriOf(path.join(root, copier.file)) } });
  assert.ok(links.some((l) => l.target.includes(`/copy/${copier.name}`)));
  const copybook = await c.sendRequest('textDocument/definition',
                                       at(root, copier.file, copier.line, copier.name));
  assert.ok(copybook[0].uri.includes(`/copy/${copier.name}`));
  const copies = await c.sendRequest('textDocument/references', {
    ...at(root, copier.file, copier.line, copier.name), context: { includeDeclaration: true } });
  assert.ok(copies.some((r) => r.uri.endsWith('/' + copier.file) && r.range.start.line === copier.line));
  // Hover on the XCTL target, symbols by prefix in any case.
  const hover = await c.sendRequest('textDocument/hover', at(root, 'BNKMENU.cbl', xctl, 'WS-NEXT-PGM'));
  assert.match(hover.contents.value, /xctl/);
  assert.match(hover.contents.value, /BNKACCT` defined at/);
  const symbols = await c.sendRequest('workspace/symbol', { query: 'bnkm' });
  assert.deepEqual(symbols.map((s) => s.name), ['BNKMENU']);
  // Unknown methods, and a document outside the workspace.
  await assert.rejects(c.sendRequest('textDocument/formatting', {}), (e) => e.code === -32601);
  const outside = await c.sendRequest('textDocument/definition', {
    textDocument: { uri: 'file:///nowhere/X.cbl' }, position: { line: 0, character: 0 } });
  assert.equal(outside, null);
});

test('diagnostics of an open document follow its edits', async (t) => {
  const root = bankTree(t);
  const server = startServer(t);
  await initialize(server, root);
  const file = path.join(root, 'BNKLOG.cbl');
  const uri = uriOf(file);
  const text = require('node:fs').readFileSync(file, 'utf8');
  await openDocument(server, file);
  await server.notified((n) => n.method === 'textDocument/publishDiagnostics' && n.params.uri === uri);
  // An edit that adds a call of a program no file defines, incrementally.
  const lines = text.split('\n');
  const procedure = lines.findIndex((l) => /PROCEDURE DIVISION/.test(l));
  await server.connection.sendNotification('textDocument/didChange', {
    textDocument: { uri, version: 2 },
    contentChanges: [{ range: { start: { line: procedure + 1, character: 0 },
                                end: { line: procedure + 1, character: 0 } },
                       text: "           CALL 'NOSUCHPG'.\n" }],
  });
  const published = await server.notified((n) =>
      n.method === 'textDocument/publishDiagnostics' && n.params.uri === uri &&
      n.params.version === 2);
  const missing = published.params.diagnostics.find((d) => d.code === 'missing-program');
  assert.ok(missing, JSON.stringify(published.params));
  assert.equal(missing.source, 'tabulon');
  assert.equal(missing.range.start.line, procedure + 1);
  assert.equal(missing.range.start.character, 17);
  // The call answers at once from the new text.
  const found = await server.connection.sendRequest('textDocument/references', {
    textDocument: { uri }, position: { line: procedure + 1, character: 19 },
    context: { includeDeclaration: false } });
  assert.equal(found.length, 1);
  // Undone with a full change: the warning goes.
  await server.connection.sendNotification('textDocument/didChange', {
    textDocument: { uri, version: 3 }, contentChanges: [{ text }] });
  const cleared = await server.notified((n) =>
      n.method === 'textDocument/publishDiagnostics' && n.params.uri === uri &&
      n.params.version === 3);
  assert.ok(!cleared.params.diagnostics.some((d) => d.code === 'missing-program'));
});

test('a copybook edited in the editor changes the programs that copy it', async (t) => {
  const root = bankTree(t);
  const server = startServer(t);
  await initialize(server, root);
  const fs = require('node:fs');
  const copyDir = path.join(root, 'copy');
  const book = 'BNKPROC.cpy';  // copied into a PROCEDURE DIVISION
  const file = path.join(copyDir, book);
  await openDocument(server, file);
  await server.connection.sendNotification('textDocument/didChange', {
    textDocument: { uri: uriOf(file), version: 2 },
    contentChanges: [{ text: fs.readFileSync(file, 'utf8') + "           CALL 'FROMBOOK'.\n" }] });
  const symbols = await server.connection.sendRequest('workspace/symbol', { query: '' });
  assert.ok(symbols.length > 0);
  // Every COPY of it, asked in the copybook itself.
  const copies = await server.connection.sendRequest('textDocument/references', {
    textDocument: { uri: uriOf(file) }, position: { line: 0, character: 0 },
    context: { includeDeclaration: false } });
  assert.ok(copies.length >= 1);
  const user = new URL(copies[0].uri).pathname;
  // The program that copies it now calls FROMBOOK, at its COPY.
  const prepared = await server.connection.sendRequest('textDocument/prepareCallHierarchy', {
    textDocument: { uri: copies[0].uri }, position: copies[0].range.start });
  assert.ok(prepared === null || Array.isArray(prepared));
  const lines = fs.readFileSync(user, 'utf8').split('\n');
  const unit = lines.findIndex((l) => /PROGRAM-ID/.test(l));
  const item = await server.connection.sendRequest('textDocument/prepareCallHierarchy', {
    textDocument: { uri: copies[0].uri },
    position: { line: unit, character: lines[unit].indexOf('PROGRAM-ID') + 13 } });
  const outgoing = await server.connection.sendRequest('callHierarchy/outgoingCalls', { item: item[0] });
  const call = outgoing.find((o) => o.to.name === 'FROMBOOK');
  assert.ok(call, JSON.stringify(outgoing.map((o) => o.to.name)));
  assert.equal(call.fromRanges[0].start.line, copies[0].range.start.line);
});

test('utf-8 positions when the client offers them', async (t) => {
  const root = bankTree(t);
  const server = startServer(t);
  const result = await initialize(server, root, { general: { positionEncodings: ['utf-8', 'utf-16'] } });
  assert.equal(result.capabilities.positionEncoding, 'utf-8');
});

test('job steps and transactions are callers of the programs they start', async (t) => {
  const root = bankTree(t);
  const server = startServer(t);
  await initialize(server, root);
  const c = server.connection;
  const fs = require('node:fs');
  const rate = fs.readFileSync(path.join(root, 'BNKRATE.cob'), 'utf8').split('\n');
  const unit = rate.findIndex((l) => /program-id/i.test(l));
  const prepared = await c.sendRequest('textDocument/prepareCallHierarchy', {
    textDocument: { uri: uriOf(path.join(root, 'BNKRATE.cob')) },
    position: { line: unit, character: rate[unit].indexOf('BNKRATE') + 1 } });
  const incoming = await c.sendRequest('callHierarchy/incomingCalls', { item: prepared[0] });
  const step = incoming.find((call) => call.from.kind === 4);
  assert.ok(step, JSON.stringify(incoming.map((call) => call.from.name)));
  assert.equal(step.from.name, 'BNKNITE:RATES');
  assert.ok(step.from.uri.endsWith('/jcl/BNKNITE.jcl'));
  const jcl = fs.readFileSync(path.join(root, 'jcl', 'BNKNITE.jcl'), 'utf8').split('\n');
  assert.equal(step.fromRanges[0].start.line, jcl.findIndex((l) => /RUN PROGRAM\(BNKRATE\)/.test(l)));
  // BNKMENU is started by transaction BKMN, whose outgoing call it is.
  const menu = await c.sendRequest('textDocument/prepareCallHierarchy',
                                   at(root, 'BNKMENU.cbl', 5, 'BNKMENU'));
  const callers = await c.sendRequest('callHierarchy/incomingCalls', { item: menu[0] });
  const transaction = callers.find((call) => call.from.kind === 24);
  assert.ok(transaction, JSON.stringify(callers.map((call) => call.from.name)));
  assert.equal(transaction.from.name, 'BKMN');
  assert.ok(transaction.from.uri.endsWith('/cics/BNKCSD.csd'));
  const started = await c.sendRequest('callHierarchy/outgoingCalls', { item: transaction.from });
  assert.deepEqual(started.map((call) => call.to.name), ['BNKMENU']);
});
