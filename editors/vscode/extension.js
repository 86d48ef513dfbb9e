// The VS Code client of tarnwick-lsp: starts the server for Modelica files
// and passes it the settings of the section "tarnwick".
const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client;

function settings() {
  const configuration = vscode.workspace.getConfiguration('tarnwick');
  return {
    version: configuration.get('version'),
    annotationsEverywhere: configuration.get('annotationsEverywhere'),
    extendsForConstrainedby: configuration.get('extendsForConstrainedby'),
    requireUtf8: configuration.get('requireUtf8'),
    maxErrors: configuration.get('maxErrors'),
  };
}

function activate() {
  const command =
    vscode.workspace.getConfiguration('tarnwick').get('serverPath') || 'tarnwick-lsp';
  const serverOptions = { command, transport: TransportKind.stdio };
  const clientOptions = {
    documentSelector: [
      { scheme: 'file', language: 'modelica' },
      { scheme: 'untitled', language: 'modelica' },
    ],
    initializationOptions: settings(),
    // A change of the settings is sent to the server, which then asks for
    // them and checks everything again.
    synchronize: { configurationSection: 'tarnwick' },
  };
  client = new LanguageClient('tarnwick', 'tarnwick', serverOptions, clientOptions);
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
