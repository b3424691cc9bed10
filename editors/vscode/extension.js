// The tabulon client for VS Code: starts tabulon-lsp on stdio for COBOL
// documents and passes the `tabulon.*` settings to it, at start and when
// they change. Everything else is the server's.
'use strict';
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

function settings() {
  const config = vscode.workspace.getConfiguration('tabulon');
  const out = {};
  for (const key of ['copyDirectories', 'exclude', 'systemNames']) {
    const value = config.get(key);
    if (Array.isArray(value) && value.length > 0) out[key] = value;
  }
  return out;
}

function activate(context) {
  const command = vscode.workspace.getConfiguration('tabulon').get('server') || 'tabulon-lsp';
  const server = { command, args: ['--stdio'], transport: TransportKind.stdio };
  client = new LanguageClient('tabulon', 'tabulon', { run: server, debug: server }, {
    documentSelector: [{ scheme: 'file', language: 'cobol' }],
    initializationOptions: settings(),
  });
  context.subscriptions.push(vscode.workspace.onDidChangeConfiguration((event) => {
    if (event.affectsConfiguration('tabulon') && client) {
      client.sendNotification('workspace/didChangeConfiguration', { settings: settings() });
    }
  }));
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
