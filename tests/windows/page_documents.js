// Runs the shell's page scripts as WebView2 runs them in a top-level document, with Node as
// the JavaScript engine: a stand-in `window.chrome.webview` takes what the scripts post and
// raises "message" events for the texts the shell sent.
//
// stdin:  {"scripts": [...], "documents": [{"url", "calls": [[cmd, args]...], "callbacks": n,
//          "messages": [text...]}]}
// stdout: per document {"posted": [...], "calls": [{"state", "value"}...], "heard": [[...]...]}
// Each document is opened afresh; its calls are made, then callbacks are registered (their
// numbers follow the calls' ids), then the messages arrive in order.
"use strict";
const vm = require("node:vm");

// Node before 19 has no global CustomEvent.
const Custom = globalThis.CustomEvent || class extends Event {
  constructor(type, init = {}) {
    super(type, init);
    this.detail = init.detail;
  }
};

const settle = () => new Promise((resolve) => setImmediate(resolve));

async function open(scripts, page) {
  const url = new URL(page.url);
  const webview = new EventTarget();
  const posted = [];
  webview.postMessage = (text) => { posted.push(text); };
  const context = vm.createContext({
    document: new EventTarget(), EventTarget, CustomEvent: Custom,
    location: { protocol: url.protocol, host: url.host }, chrome: { webview },
  });
  vm.runInContext("globalThis.window = globalThis; window.top = window;", context);
  for (const script of scripts) vm.runInContext(script, context);
  const api = vm.runInContext("window.__VELTARIN__", context);

  const calls = (page.calls || []).map(([cmd, args]) => {
    const call = { state: "pending" };
    api.invoke(cmd, args).then((value) => Object.assign(call, { state: "resolved", value }),
                               (value) => Object.assign(call, { state: "rejected", value }));
    return call;
  });
  const heard = [];
  for (let i = 0; i < (page.callbacks || 0); i++) {
    const got = [];
    heard.push(got);
    api.transformCallback((value) => got.push(value));
  }
  for (const text of page.messages || []) {
    webview.dispatchEvent(new MessageEvent("message", { data: text }));
    await settle();
  }
  await settle();
  return { posted, calls, heard };
}

async function main() {
  const chunks = [];
  for await (const chunk of process.stdin) chunks.push(chunk);
  const input = JSON.parse(Buffer.concat(chunks).toString("utf8"));
  const out = [];
  for (const page of input.documents) out.push(await open(input.scripts, page));
  process.stdout.write(JSON.stringify(out));
}

main().catch((error) => {
  process.stderr.write(String(error && error.stack || error) + "\n");
  process.exit(1);
});
