"""The page bridge as pages meet it: the hosted page is refused every host command, a local
page in the window `main` gets real answers for granted commands only, iframes find no bridge,
and a server on the asset protocol's ".localhost" name is not local."""

import json
import os
import time

from harness import PORT

SERVER = f"http://127.0.0.1:{PORT}"
# The tests' server under the asset protocol's ".localhost" name: any local process could be there.
IMPOSTOR = f"http://veltarin.localhost:{PORT}"

# Calls every [command, args] pair of CALLS in order and posts the outcomes to /result.
CALLS_SCRIPT = """const CALLS = %(calls)s;
(async () => {
  const out = [];
  for (const [cmd, args] of CALLS) {
    try { out.push({cmd, ok: true, value: await window.__VELTARIN__.invoke(cmd, args)}); }
    catch (e) { out.push({cmd, ok: false, value: e}); }
  }
  fetch((window.SERVER || '') + '/result', {method: 'POST', body: JSON.stringify(out)});
})();
"""
CALLER = """<!doctype html><html><head><title>%(title)s</title></head><body>%(extra)s<script>
%(script)s</script></body></html>"""

FRAME = """<!doctype html><html><body><script>
fetch('/frame-result', {method: 'POST', body: JSON.stringify({
  api: typeof window.__VELTARIN__,
  handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.veltarinBridge),
})});
</script></body></html>"""

OPENED = "/opened-by-the-opener"


def caller(calls, title="page", extra=""):
    return CALLER % {"title": title, "script": calls_script(calls), "extra": extra}


def calls_script(calls):
    return CALLS_SCRIPT % {"calls": json.dumps(calls)}


def open_local(service, name, script):
    """The shell's first page moves on to the local asset origin, which runs `script`."""
    service.route(f"/{name}.js", script, "text/javascript")
    service.route("/", f'<script>location.replace("veltarin://localhost/local.html?src={SERVER}/{name}.js")</script>')


def results(service, path="/result"):
    hit = service.wait_hit(path, timeout=60)[0]
    return {r["cmd"]: (r["ok"], r["value"]) for r in json.loads(hit["body"])}


def test_hosted_page_may_call_nothing_and_iframes_find_no_bridge(xserver, service, launch):
    calls = [["plugin:window|title", {}],
             ["plugin:app|version", {}],
             ["greet", {}],
             ["plugin:opener|open_url", {"url": f"http://127.0.0.1:{PORT}{OPENED}"}],
             ["plugin:__channel|fetch", {"id": 12345}]]
    service.route("/", caller(calls, extra='<iframe src="/frame"></iframe>'))
    service.route("/frame", FRAME)
    shell = launch()
    shell.window()
    got = results(service)
    assert got["plugin:window|title"] == (False, "Command plugin:window|title not allowed by ACL")
    assert got["plugin:app|version"] == (False, "Command plugin:app|version not allowed by ACL")
    assert got["greet"] == (False, "Command greet not allowed by ACL")
    assert got["plugin:opener|open_url"] == (False, "Command plugin:opener|open_url not allowed by ACL")
    # The channel-fetch command is carried out for any page: it answers for itself.
    assert got["plugin:__channel|fetch"] == (False, "channel 12345 not found")

    frame = json.loads(service.wait_hit("/frame-result")[0]["body"])
    assert frame == {"api": "undefined", "handler": "undefined"}
    time.sleep(1)
    assert not service.hits(OPENED), "nothing may open the address"
    assert len(xserver.windows_of(shell.pid)) == 1


def test_local_page_in_main_gets_granted_commands_only(xserver, service, launch):
    calls = [["plugin:window|title", {}],
             ["plugin:window|set_title", {"value": "changed"}],
             ["plugin:app|version", {}],
             ["plugin:app|name", {}],
             ["plugin:window|inner_size", {}],
             ["plugin:window|is_visible", {}],
             ["plugin:menu|new", {}],
             ["greet", {}],
             ["plugin:opener|open_url", {"url": f"http://127.0.0.1:{PORT}{OPENED}"}]]
    open_local(service, "calls", calls_script(calls))
    shell = launch()
    win = shell.window()
    got = results(service)
    assert got["plugin:window|title"] == (True, "Вельтарин")
    assert got["plugin:window|set_title"] == (False, "Command plugin:window|set_title not allowed by ACL")
    assert got["plugin:app|version"] == (True, "0.1.4")
    assert got["plugin:app|name"] == (True, "Вельтарин")
    assert got["plugin:window|inner_size"] == (True, {"width": 1400, "height": 900})
    assert got["plugin:window|is_visible"] == (True, True)
    assert got["plugin:menu|new"] == (False, "Command plugin:menu|new not found")
    assert got["greet"] == (False, "Command greet not found")
    assert got["plugin:opener|open_url"] == (False, "Command plugin:opener|open_url not allowed by ACL")
    assert xserver.title(win) == "Вельтарин"
    time.sleep(1)
    assert not service.hits(OPENED)


def test_a_server_on_the_asset_protocols_localhost_name_is_not_local(service, launch):
    # The shell does not serve this origin, so whatever answers there is just another web page.
    calls = [["plugin:window|title", {}], ["plugin:app|version", {}], ["greet", {}]]
    service.route("/", f'<script>location.replace("{IMPOSTOR}/impostor")</script>')
    service.route("/impostor", caller(calls))
    shell = launch()
    shell.window()
    got = results(service)
    for cmd, _ in calls:
        assert got[cmd] == (False, f"Command {cmd} not allowed by ACL")


def test_events_travel_from_the_page_through_the_host_and_back(service, launch):
    script = """(async () => {
      await window.__VELTARIN__.event.listen('ping', (e) => {
        fetch(SERVER + '/event', {method: 'POST', body: JSON.stringify({event: e.event, payload: e.payload})});
      });
      await window.__VELTARIN__.event.emit('ping', {n: 1});
    })();"""
    open_local(service, "events", script)
    shell = launch()
    shell.window()
    hit = service.wait_hit("/event")[0]
    assert json.loads(hit["body"]) == {"event": "ping", "payload": {"n": 1}}


# Listens to "a"; once it hears it after a pushState and a fragment change, moves to a second
# local page, a new document whose callback numbers start again at 1.
FIRST_DOCUMENT = """(async () => {
  const v = window.__VELTARIN__;
  await v.event.listen('a', async (e) => {
    await fetch(SERVER + '/first-got', {method: 'POST', body: JSON.stringify(e.payload)});
    location.href = 'veltarin://localhost/local.html?src=' + SERVER + '/second.js';
  });
  history.pushState({}, '', location.href + '&pushed=1');
  const changed = new Promise((r) => addEventListener('hashchange', r, {once: true}));
  location.hash = 'moved';
  await changed;
  await new Promise((r) => setTimeout(r, 500));
  await v.event.emit('a', 'after pushState');
})();"""
SECOND_DOCUMENT = """(async () => {
  const v = window.__VELTARIN__;
  const got = [];
  await v.event.listen('b', (e) => got.push([e.event, e.payload]));
  await v.event.emit('a', 'for the old page');
  await v.event.emit('b', 'for this page');
  fetch(SERVER + '/second-got', {method: 'POST', body: JSON.stringify(got)});
})();"""


def test_page_listeners_survive_history_changes_but_not_a_new_document(service, launch):
    open_local(service, "first", FIRST_DOCUMENT)
    service.route("/second.js", SECOND_DOCUMENT, "text/javascript")
    shell = launch()
    shell.window()
    assert json.loads(service.wait_hit("/first-got")[0]["body"]) == "after pushState"
    # The old page's listener for "a" would call the new page's callback 1, its listener for "b".
    assert json.loads(service.wait_hit("/second-got")[0]["body"]) == [["b", "for this page"]]


# The bridge's request limit (kMaxRequestBytes): UTF-8 bytes of the text the host receives.
REQUEST_LIMIT = 16 << 20

# Sends plugin:app|version, whose arguments it ignores, as requests of exactly LIMIT and LIMIT + 1
# bytes once the shim has added the key (20 characters) and the page's origin; two-byte letters
# pad them, so a count in UTF-16 units would be off by half.
AT_THE_LIMIT = """const LIMIT = %(limit)d;
const sized = (id, size) => {
  const origin = location.protocol + '//' + location.host;
  const head = 20 + 1 + String(id).length + 1 + origin.length + 1;
  const pad = size - head - JSON.stringify({cmd: 'plugin:app|version', args: {pad: ''}}).length;
  const args = {pad: 'я'.repeat(Math.floor(pad / 2)) + 'x'.repeat(pad %% 2)};
  return window.__VELTARIN__.invoke('plugin:app|version', args).then((v) => [true, v], (e) => [false, e]);
};
(async () => {
  const under = await sized(1, LIMIT);  // the page's first two calls have the ids 1 and 2
  const over = await sized(2, LIMIT + 1);
  fetch(SERVER + '/limit', {method: 'POST', body: JSON.stringify({under, over})});
})();
"""


def test_a_request_over_the_size_limit_is_refused_and_one_at_it_is_handled(xserver, service, launch):
    open_local(service, "limit", AT_THE_LIMIT % {"limit": REQUEST_LIMIT})
    shell = launch()
    win = shell.window()
    got = json.loads(service.wait_hit("/limit", timeout=180)[0]["body"])
    assert got["under"] == [True, "0.1.4"]
    assert got["over"] == [False, f"request too large: the bridge takes at most {REQUEST_LIMIT} bytes"]
    # The shim refused it: the host, which would answer the same, never saw it.
    xserver.close(win)
    assert shell.wait() == 0
    assert "over the size limit" not in shell.output()[1]


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


STRESS = """const run = async (n) => {
  for (let i = 0; i < n; i++) await window.__VELTARIN__.invoke('plugin:window|title');
};
(async () => {
  await run(20000);
  await fetch(SERVER + '/phase1', {method: 'POST'});
  while ((await fetch(SERVER + '/continue')).status !== 200) await new Promise((r) => setTimeout(r, 100));
  const t0 = performance.now();
  await run(80000);
  const title = await window.__VELTARIN__.invoke('plugin:window|title');
  fetch(SERVER + '/done', {method: 'POST', body: JSON.stringify({title, ms: performance.now() - t0})});
})();
"""


def small_sanitizer_quarantine():
    """AddressSanitizer keeps freed blocks from reuse in a quarantine (256 MiB by default), so a
    sanitized shell's resident memory climbs with every allocation until that is full, leak or not.
    A 16 MiB one fills during the first 20,000 calls, and what grows after them is the shell's own
    again, held to the same bound. Builds without the sanitizer ignore the variable."""
    return {"ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "quarantine_size_mb=16"]))}


def test_a_hundred_thousand_calls_leave_the_shell_responsive_with_flat_memory(xserver, service, launch):
    open_local(service, "stress", STRESS)
    shell = launch(env=small_sanitizer_quarantine())
    win = shell.window()
    service.wait_hit("/phase1", timeout=300)
    time.sleep(1)
    before = rss_kib(shell.pid)
    service.route("/continue", "go", "text/plain")
    done = json.loads(service.wait_hit("/done", timeout=600)[0]["body"])
    time.sleep(1)
    after = rss_kib(shell.pid)
    assert done["title"] == "Вельтарин"
    # 80,000 further calls may not grow the shell's memory by more than a few MiB.
    assert after - before < 8 * 1024, f"resident memory grew from {before} KiB to {after} KiB"
    # Still responsive: the window answers a close request like a user's.
    xserver.close(win)
    assert shell.wait() == 0
    print(f"80000 calls in {done['ms']:.0f} ms; shell RSS {before} -> {after} KiB")
