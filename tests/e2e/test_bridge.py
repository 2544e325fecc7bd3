"""The page bridge as pages meet it: the hosted page is refused every host command, a local
page in the window `main` gets real answers for granted commands only, iframes find no bridge."""

import json
import time

from harness import PORT, wait_for

LOCAL = f"http://veltarin.localhost:{PORT}"

# Calls every [command, args] pair of CALLS in order and posts the outcomes to /result.
CALLER = """<!doctype html><html><head><title>%(title)s</title></head><body>%(extra)s<script>
const CALLS = %(calls)s;
(async () => {
  const out = [];
  for (const [cmd, args] of CALLS) {
    try { out.push({cmd, ok: true, value: await window.__VELTARIN__.invoke(cmd, args)}); }
    catch (e) { out.push({cmd, ok: false, value: e}); }
  }
  fetch('/result', {method: 'POST', body: JSON.stringify(out)});
})();
</script></body></html>"""

FRAME = """<!doctype html><html><body><script>
fetch('/frame-result', {method: 'POST', body: JSON.stringify({
  api: typeof window.__VELTARIN__,
  handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.veltarinBridge),
})});
</script></body></html>"""

OPENED = "/opened-by-the-opener"


def caller(calls, title="page", extra=""):
    return CALLER % {"title": title, "calls": json.dumps(calls), "extra": extra}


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
    service.route("/", f'<script>location.replace("{LOCAL}/local")</script>')
    service.route("/local", caller(calls))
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


def test_events_travel_from_the_page_through_the_host_and_back(service, launch):
    page = """<!doctype html><script>
    (async () => {
      const seen = [];
      await window.__VELTARIN__.event.listen('ping', (e) => {
        seen.push(e.payload);
        fetch('/event', {method: 'POST', body: JSON.stringify({event: e.event, payload: e.payload})});
      });
      await window.__VELTARIN__.event.emit('ping', {n: 1});
    })();
    </script>"""
    service.route("/", f'<script>location.replace("{LOCAL}/events")</script>')
    service.route("/events", page)
    shell = launch()
    shell.window()
    hit = service.wait_hit("/event")[0]
    assert json.loads(hit["body"]) == {"event": "ping", "payload": {"n": 1}}


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


STRESS = """<!doctype html><script>
const run = async (n) => {
  for (let i = 0; i < n; i++) await window.__VELTARIN__.invoke('plugin:window|title');
};
(async () => {
  await run(20000);
  await fetch('/phase1', {method: 'POST'});
  while ((await fetch('/continue')).status !== 200) await new Promise((r) => setTimeout(r, 100));
  const t0 = performance.now();
  await run(80000);
  const title = await window.__VELTARIN__.invoke('plugin:window|title');
  fetch('/done', {method: 'POST', body: JSON.stringify({title, ms: performance.now() - t0})});
})();
</script>"""


def test_a_hundred_thousand_calls_leave_the_shell_responsive_with_flat_memory(xserver, service, launch):
    service.route("/", f'<script>location.replace("{LOCAL}/stress")</script>')
    service.route("/stress", STRESS)
    shell = launch()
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
    assert shell.wait(20) == 0
    print(f"80000 calls in {done['ms']:.0f} ms; shell RSS {before} -> {after} KiB")
