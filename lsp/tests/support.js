// Starting tabulon-lsp for a test: a copy of a sample tree in a scratch
// directory, the server on it through vscode-jsonrpc (as VS Code's client
// talks to it), or through raw bytes for the tests of a broken stream.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const rpc = require('vscode-jsonrpc/node');
const { pathToFileURL } = require('node:url');

const SERVER = process.env.TABULON_LSP ||
    path.resolve(__dirname, '../../build/tabulon-lsp');
const BANK = path.resolve(__dirname, '../../examples/bank');

// A scratch copy of examples/bank with a .tabulon.json naming its copy/.
function bankTree(t) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tabulon-lsp-e2e-'));
  fs.cpSync(BANK, root, { recursive: true });
  fs.writeFileSync(path.join(root, '.tabulon.json'),
                   JSON.stringify({ copyDirectories: ['copy'] }));
  t.after(() => fs.rmSync(root, { recursive: true, force: true }));
  return root;
}

function uriOf(file) { return pathToFileURL(file).href; }

// The server with a connection; `notes` collects every notification.
function startServer(t) {
  const child = spawn(SERVER, ['--stdio'], { stdio: ['pipe', 'pipe', 'pipe'] });
  const connection = rpc.createMessageConnection(
      new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
  const notes = [];
  const waiters = [];
  connection.onNotification((method, params) => {
    notes.push({ method, params });
    for (const waiter of waiters.splice(0)) waiter();
  });
  connection.onRequest('window/workDoneProgress/create', () => null);
  connection.onRequest('client/registerCapability', () => null);
  connection.listen();
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  t.after(() => { connection.dispose(); child.kill(); });
  // Resolves when a notification satisfying `test` has arrived.
  async function notified(test) {
    for (;;) {
      const found = notes.find(test);
      if (found) return found;
      await new Promise((resolve) => waiters.push(resolve));
    }
  }
  return { child, connection, notes, notified, exited };
}

async function initialize(server, root, capabilities = {}) {
  const result = await server.connection.sendRequest('initialize', {
    processId: process.pid, rootUri: uriOf(root),
    capabilities: { window: { workDoneProgress: true }, ...capabilities },
  });
  await server.connection.sendNotification('initialized', {});
  return result;
}

async function openDocument(server, file, version = 1) {
  await server.connection.sendNotification('textDocument/didOpen', {
    textDocument: { uri: uriOf(file), languageId: 'cobol', version,
                    text: fs.readFileSync(file, 'utf8') },
  });
}

// The raw server: bytes in, every byte of its standard output kept.
function startRaw(t) {
  const child = spawn(SERVER, [], { stdio: ['pipe', 'pipe', 'pipe'] });
  const chunks = [];
  child.stdout.on('data', (chunk) => chunks.push(chunk));
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  t.after(() => child.kill());
  function frame(body) {
    const bytes = Buffer.from(typeof body === 'string' ? body : JSON.stringify(body));
    return Buffer.concat([Buffer.from(`Content-Length: ${bytes.length}\r\n\r\n`), bytes]);
  }
  // Every message on stdout so far; fails if anything there is not one.
  function messages() {
    const all = Buffer.concat(chunks);
    const out = [];
    let at = 0;
    while (at < all.length) {
      const end = all.indexOf('\r\n\r\n', at);
      if (end < 0) throw new Error('stdout holds a partial header: ' + all.slice(at, at + 80));
      const header = all.slice(at, end).toString();
      const match = /^Content-Length: (\d+)$/.exec(header);
      if (!match) throw new Error('stdout holds something that is no header: ' + header);
      const length = Number(match[1]);
      out.push(JSON.parse(all.slice(end + 4, end + 4 + length).toString()));
      at = end + 4 + length;
    }
    return out;
  }
  async function until(test, limit = 20000) {
    const start = Date.now();
    for (;;) {
      let found;
      try { found = messages().find(test); } catch (e) { found = undefined; }
      if (found) return found;
      if (Date.now() - start > limit) throw new Error('no such message in ' + JSON.stringify(messages()).slice(0, 2000));
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }
  return { child, frame, messages, until, exited };
}

module.exports = { SERVER, bankTree, uriOf, startServer, initialize, openDocument, startRaw };
