"""The dialogs a page opens are the shell's own, in the user's language: alert, confirm and prompt
titled with the page's host, the file chooser with "All files", the sign-in dialog, and the
context menu's navigation entries.

Titles are read from X. GTK draws button labels itself, so they are read from a screenshot with
OCR, which also tells where to click."""

import base64
import os
import subprocess
import urllib.parse

import pytest

import screen
from harness import DEADLINE, wait_for

LANGS = {
    "ru": {"LANG": "ru_RU.UTF-8", "ok": "ОК", "cancel": "Отмена"},
    "en": {"LANG": "en_US.UTF-8", "ok": "OK", "cancel": "Cancel"},
}

# Four big buttons in a row at the top; the rest of the page is plain body.
PAGE = """<!doctype html><meta charset="utf-8"><title>dialogs</title>
<style>body{margin:0} button{position:fixed;top:0;width:300px;height:200px;font-size:30px}</style>
<body>
<button id="alert" style="left:0">alert</button>
<button id="confirm" style="left:300px">confirm</button>
<button id="prompt" style="left:600px">prompt</button>
<input id="file" type="file" accept=".pdf,image/*" style="position:fixed;left:900px;top:0;width:300px;height:200px">
<script>
const report = (what, value) => fetch("/report?" + new URLSearchParams({what, value}));
document.getElementById("alert").onclick = () => { alert("Message one"); report("alert", "closed"); };
document.getElementById("confirm").onclick = () => report("confirm", String(confirm("Message two")));
document.getElementById("prompt").onclick = () => report("prompt", String(prompt("Message three", "default")));
document.getElementById("file").onchange = async (e) => {
  const files = [...e.target.files];
  report("file", files.map(f => f.name).join(","));
  report("bytes", files.length ? await files[0].text() : "");  // what an upload would send
};
report("load", "1");
</script></body>"""

BUTTONS = {"alert": (150, 100), "confirm": (450, 100), "prompt": (750, 100), "file": (1050, 100)}


def reports(service, what):
    out = []
    for hit in service.hits("/report"):
        q = urllib.parse.parse_qs(urllib.parse.urlsplit(hit["path"]).query)
        if q["what"] == [what]:
            out.append(q["value"][0])
    return out


def wait_report(service, what, timeout=DEADLINE):
    return wait_for(lambda: reports(service, what), timeout, what=f"the page's report {what!r}")[-1]


def xdotool(xserver, *args):
    subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=xserver.name), check=True, timeout=20)


def click_at(xserver, win, x, y, button="1"):
    xdotool(xserver, "mousemove", "--window", str(win.id), str(x), str(y), "click", button)


def start(launch, service, lang, env=None, cwd=None):
    service.route("/", PAGE)
    service.route("/report", "ok", "text/plain")
    shell = launch(env={"LANG": LANGS[lang]["LANG"], **(env or {})}, cwd=cwd)
    win = shell.window()
    wait_report(service, "load")
    return shell, win


def dialog_of(xserver, shell, main):
    """The shell's window that is not its main one, once it shows."""
    return wait_for(lambda: ([w for w in xserver.windows_of(shell.pid) if w.id != main.id] or [None])[0],
                    what="a dialog")


def gone(xserver, shell, dialog):
    wait_for(lambda: dialog.id not in [w.id for w in xserver.windows_of(shell.pid)], what="the dialog to close")


@pytest.mark.parametrize("lang", ["ru", "en"])
def test_script_dialogs_are_titled_with_the_host_and_speak_the_language(xserver, service, launch, lang):
    ok, cancel = LANGS[lang]["ok"], LANGS[lang]["cancel"]
    shell, win = start(launch, service, lang)

    click_at(xserver, win, *BUTTONS["alert"])
    dialog = dialog_of(xserver, shell, win)
    assert xserver.title(dialog) == "127.0.0.1"
    found = screen.wait_phrases(xserver, ["Message one", ok], xserver.client_geometry(dialog))
    assert not screen.find_phrase(screen.read_words(xserver, xserver.client_geometry(dialog)), cancel)
    screen.click(xserver, found[ok])
    assert wait_report(service, "alert") == "closed"
    gone(xserver, shell, dialog)

    click_at(xserver, win, *BUTTONS["confirm"])
    dialog = dialog_of(xserver, shell, win)
    assert xserver.title(dialog) == "127.0.0.1"
    found = screen.wait_phrases(xserver, ["Message two", ok, cancel], xserver.client_geometry(dialog))
    screen.click(xserver, found[cancel])
    assert wait_report(service, "confirm") == "false"
    gone(xserver, shell, dialog)

    click_at(xserver, win, *BUTTONS["prompt"])
    dialog = dialog_of(xserver, shell, win)
    assert xserver.title(dialog) == "127.0.0.1"
    screen.wait_phrases(xserver, ["Message three", ok, cancel], xserver.client_geometry(dialog))
    # The entry has the focus with its default text selected: typing replaces it.
    xdotool(xserver, "type", "--delay", "50", "typed answer")
    xdotool(xserver, "key", "Return")
    assert wait_report(service, "prompt") == "typed answer"


def test_file_chooser_offers_all_files(xserver, service, launch, tmp_path):
    # The chooser opens in the folder the shell was started from (GTK's "cwd" start-up mode), which
    # holds a PDF that the page's filter hides: its ".pdf" reaches the shell as no MIME type.
    files = tmp_path / "files"
    files.mkdir()
    (files / "contract.pdf").write_bytes(b"%PDF-1.4\n%%EOF\n")
    settings = tmp_path / "home" / "config" / "glib-2.0" / "settings"
    settings.mkdir(parents=True)
    (settings / "keyfile").write_text("[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n")
    shell, win = start(launch, service, "ru", env={"GSETTINGS_BACKEND": "keyfile"}, cwd=files)
    click_at(xserver, win, *BUTTONS["file"])
    dialog = dialog_of(xserver, shell, win)
    assert xserver.title(dialog) == "Выбор файла"
    area = lambda: xserver.client_geometry(dialog)  # noqa: E731
    found = screen.wait_phrases(xserver, ["Отмена", "Открыть", "Файлы для этой страницы", "files"], area)
    # The page's filter is a list; "All files" is the other choice in it.
    screen.click(xserver, found["Файлы для этой страницы"])
    x, y, w, h = xserver.client_geometry(dialog)
    found = screen.wait_phrases(xserver, ["Все файлы"], (x, y - h, w, 3 * h))
    screen.click(xserver, found["Все файлы"])
    # The PDF shows once "All files" is the filter; a double click chooses it.
    found = screen.wait_phrases(xserver, ["contract.pdf"], area)
    x, y = found["contract.pdf"][0].center
    xdotool(xserver, "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "100", "1")
    assert wait_report(service, "file") == "contract.pdf"
    # The page process is walled off from the folder, yet the chosen file's bytes reach the page.
    assert wait_report(service, "bytes") == "%PDF-1.4\n%%EOF\n"


SIGN_IN = {
    "ru": ["127.0.0.1 просит войти.", "Сайт сообщает: Staff area", "Имя пользователя", "Пароль", "Запомнить",
           "Отмена", "Войти"],
    "en": ["127.0.0.1 asks you to sign in.", "The site says: Staff area", "User name", "Password", "Remember",
           "Cancel", "Sign in"],
}


SIGN_IN_PAGE = """<!doctype html><meta charset="utf-8"><title>sign in</title><body style="margin:0">
<button style="position:fixed;left:0;top:0;width:100%;height:100%" onclick="location = '/secret'">go</button>
<script>fetch("/report?what=load&value=1")</script></body>"""


@pytest.mark.parametrize("lang", ["ru", "en"])
def test_sign_in_dialog_shows_host_and_realm_in_the_language(xserver, service, launch, lang):
    service.route("/", SIGN_IN_PAGE)
    service.route("/report", "ok", "text/plain")
    service.route("/secret", "who are you?", "text/plain", status=401,
                  headers={"WWW-Authenticate": 'Basic realm="Staff area"'})
    shell = launch(env={"LANG": LANGS[lang]["LANG"]})
    win = shell.window()
    wait_report(service, "load")
    click_at(xserver, win, 600, 400)
    dialog = dialog_of(xserver, shell, win)
    assert xserver.title(dialog) == "127.0.0.1"
    screen.wait_phrases(xserver, SIGN_IN[lang], xserver.client_geometry(dialog))
    # The user name has the focus; the password is the next field.
    xdotool(xserver, "type", "--delay", "50", "alice")
    xdotool(xserver, "key", "Tab")
    xdotool(xserver, "type", "--delay", "50", "s3cret")
    xdotool(xserver, "key", "Return")
    expected = "Basic " + base64.b64encode(b"alice:s3cret").decode()
    wait_for(lambda: any(h["headers"].get("Authorization") == expected for h in service.hits("/secret")),
             what="the credentials at the server")


@pytest.mark.parametrize("lang", ["ru", "en"])
def test_context_menu_navigation_labels_speak_the_language(xserver, service, launch, lang):
    labels = {"ru": ["Назад", "Вперёд", "Обновить"], "en": ["Back", "Forward", "Reload"]}[lang]
    shell, win = start(launch, service, lang)
    click_at(xserver, win, 600, 500, button="3")
    x, y, _, _ = xserver.client_geometry(win)
    screen.wait_phrases(xserver, labels, (x + 590, y + 490, 400, 400))
    xdotool(xserver, "key", "Escape")


MENU_PAGE = """<!doctype html><meta charset="utf-8"><title>menus</title><body style="margin:0">
<input style="position:fixed;left:0;top:0;width:600px;height:100px;font-size:30px">
<img style="position:fixed;left:0;top:300px;width:300px;height:300px" src="data:image/png;base64,
iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==">
<script>onload = () => fetch("/report?what=load&value=1")</script></body>"""

MENUS = {
    "ru": {"field": ["Вырезать", "Копировать", "Вставить", "Удалить", "Выделить всё", "Вставить эмодзи",
                     "Вставить управляющий символ Юникода"],
           "image": ["Открыть изображение в браузере", "Сохранить изображение", "Копировать изображение",
                     "Копировать адрес изображения"]},
    "en": {"field": ["Cut", "Copy", "Paste", "Delete", "Select All", "Insert Emoji",
                     "Insert Unicode Control Character"],
           "image": ["Open Image in Browser", "Save Image", "Copy Image", "Copy Image Address"]},
}
# The engine's own labels, which must not show through.
ENGINE = {"field": ["Cut", "Copy", "Paste", "Delete", "Select All", "Insert Emoji", "Insert Unicode"],
          "image": ["Open Image in New Window", "Save Image As", "Copy Image Address", "Copy Image"]}


@pytest.mark.parametrize("lang", ["ru", "en"])
def test_context_menus_of_a_field_and_an_image_speak_the_language(xserver, service, launch, lang):
    service.route("/", MENU_PAGE)
    service.route("/report", "ok", "text/plain")
    shell = launch(env={"LANG": LANGS[lang]["LANG"]})
    win = shell.window()
    wait_report(service, "load")
    xserver.activate(win)
    for target, (x, y) in (("field", (300, 50)), ("image", (150, 450))):
        click_at(xserver, win, x, y, button="3")
        menu = wait_for(xserver.popup_menus, what=f"the {target}'s context menu")[0]
        area = xserver.client_geometry(menu)
        screen.wait_phrases(xserver, MENUS[lang][target], area)
        if lang == "ru":
            words = screen.read_words(xserver, area)
            shown = [label for label in ENGINE[target] if screen.find_phrase(words, label, exact=True)]
            assert not shown, f"English left in the {target}'s menu: {shown}"
        xdotool(xserver, "key", "Escape")
        wait_for(lambda: not xserver.popup_menus(), what="the menu to close")
