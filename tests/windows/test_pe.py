"""Reads the executable's resources and imports back from the PE file."""
import struct

import pefile
import pytest

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
LANG_EN_US = 1033
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

# (id, width, height) in the order of the icon file.
ICONS = [(1, 32, 32), (2, 16, 16), (3, 24, 24), (4, 48, 48), (5, 64, 64), (6, 256, 256)]

MANIFEST = (
    b' <assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">'
    b'  <dependency>  <dependentAssembly>  <assemblyIdentity'
    b'  type="win32"  name="Microsoft.Windows.Common-Controls"  version="6.0.0.0"'
    b'  processorArchitecture="*"  publicKeyToken="6595b64144ccf1df"  language="*"'
    b'  />  </dependentAssembly>  </dependency>'
    # Per-monitor DPI awareness from the start, v2 where Windows has it: set later by a call, the
    # process's first windows and COM would start unaware.
    b'  <application xmlns="urn:schemas-microsoft-com:asm.v3">  <windowsSettings>'
    b'  <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>'
    b'  <dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor'
    b'</dpiAwareness>  </windowsSettings>  </application>  </assembly> ')

VERSION_STRINGS = [
    ("CompanyName", "veltarin"),
    ("FileDescription", "Вельтарин"),
    ("FileVersion", "0.1.4"),
    ("ProductName", "Вельтарин"),
    ("ProductVersion", "0.1.4"),
]

# Windows' own DLLs. The C and C++ runtimes must be linked in, so no
# libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll or the like.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "gdi32.dll", "iphlpapi.dll", "kernel32.dll",
    "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "version.dll", "windowscodecs.dll",
}


@pytest.fixture(scope="module")
def pe(exe):
    image = pefile.PE(str(exe), fast_load=True)
    image.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"],
    ])
    return image


@pytest.fixture(scope="module")
def resources(pe):
    """Every resource as {(type, id): (language, bytes)}; names are refused."""
    found = {}
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        assert rtype.name is None, f"named resource type {rtype.name}"
        for rid in rtype.directory.entries:
            assert rid.name is None, f"named resource {rid.name} of type {rtype.id}"
            for lang in rid.directory.entries:
                key = (rtype.id, rid.id)
                assert key not in found, f"resource {key} in more than one language"
                data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
                found[key] = (lang.id, data)
    return found


def test_header_is_64_bit_gui(pe):
    assert pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]
    assert pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"]


def test_exactly_the_nine_resources_all_en_us(resources):
    expected = {(RT_ICON, i) for i, _, _ in ICONS}
    expected |= {(RT_GROUP_ICON, 32512), (RT_VERSION, 1), (RT_MANIFEST, 1)}
    assert set(resources) == expected
    assert {lang for lang, _ in resources.values()} == {LANG_EN_US}


def png_chunks(data):
    assert data.startswith(PNG_SIGNATURE)
    pos, chunks = len(PNG_SIGNATURE), []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunks.append((kind, data[pos + 8:pos + 8 + length]))
        pos += 12 + length
    assert pos == len(data), "trailing bytes after the last chunk"
    return chunks


@pytest.mark.parametrize("rid,width,height", ICONS)
def test_icon_images_are_plain_rgba_png(resources, rid, width, height):
    chunks = png_chunks(resources[(RT_ICON, rid)][1])
    kinds = [k for k, _ in chunks]
    assert kinds[0] == b"IHDR" and kinds[-1] == b"IEND"
    assert set(kinds) == {b"IHDR", b"IDAT", b"IEND"}
    w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    assert (w, h, depth, colour, interlace) == (width, height, 8, 6, 0)


def test_icon_group_lists_the_six_images_in_order(resources):
    data = resources[(RT_GROUP_ICON, 32512)][1]
    reserved, kind, count = struct.unpack_from("<HHH", data)
    assert (reserved, kind, count) == (0, 1, 6)
    assert len(data) == 6 + 14 * count
    for n, (rid, width, height) in enumerate(ICONS):
        w, h, colours, res, planes, bpp, size, image = struct.unpack_from(
            "<BBBBHHIH", data, 6 + 14 * n)
        assert (w, h) == (width % 256, height % 256)  # 0 stands for 256
        assert (colours, res, planes, bpp, image) == (0, 0, 1, 32, rid)
        assert size == len(resources[(RT_ICON, rid)][1])


def version_nodes(data, pos=0):
    """Parses VS_VERSIONINFO-style nodes: [(key, value_bytes, is_text, children)]."""
    def align(p):
        return (p + 3) & ~3

    nodes = []
    while pos + 6 <= len(data):
        length, value_len, is_text = struct.unpack_from("<HHH", data, pos)
        if length == 0:
            break
        end = pos + length
        key_end = pos + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[pos + 6:key_end].decode("utf-16-le")
        value_pos = align(key_end + 2)
        value_size = value_len * 2 if is_text else value_len
        value = data[value_pos:value_pos + value_size]
        children = version_nodes(data[:end], align(value_pos + value_size))
        nodes.append((key, value, is_text, children))
        pos = align(end)
    return nodes


def test_version_block(resources):
    (root,) = version_nodes(resources[(RT_VERSION, 1)][1])
    key, fixed, _, children = root
    assert key == "VS_VERSION_INFO"
    (signature, struct_version, file_ms, file_ls, product_ms, product_ls, mask,
     flags, os_, ftype, subtype, date_ms, date_ls) = struct.unpack("<13I", fixed)
    assert (signature, struct_version) == (0xFEEF04BD, 0x00010000)
    assert (file_ms, file_ls) == ((0 << 16) | 1, (4 << 16) | 0)  # 0.1.4.0
    assert (product_ms, product_ls) == (file_ms, file_ls)
    assert (mask, flags, os_, ftype, subtype) == (0x3F, 0, 0x00040004, 1, 0)
    assert (date_ms, date_ls) == (0, 0)

    blocks = {k: c for k, _, _, c in children}
    assert set(blocks) == {"StringFileInfo", "VarFileInfo"}
    tables = {k: c for k, _, _, c in blocks["StringFileInfo"]}
    # Only the neutral table: an en-US query ("040904B0") must find nothing.
    assert list(tables) == ["000004b0"]
    strings = [(k, v.decode("utf-16-le").rstrip("\0"))
               for k, v, is_text, _ in tables["000004b0"] if is_text]
    assert strings == VERSION_STRINGS
    assert len(tables["000004b0"]) == len(VERSION_STRINGS)

    (translation,) = blocks["VarFileInfo"]
    assert translation[0] == "Translation"
    assert struct.unpack("<HH", translation[1]) == (0x0000, 0x04B0)


def test_manifest_is_one_line_asking_for_common_controls_and_per_monitor_dpi(resources):
    data = resources[(RT_MANIFEST, 1)][1]
    assert b"\n" not in data and data.isascii()
    assert data == MANIFEST


def test_imports_only_system_dlls(pe):
    imported = {e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
    imported |= {e.dll.decode().lower()
                 for e in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])}
    assert "kernel32.dll" in imported
    assert imported <= SYSTEM_DLLS, f"non-system imports: {sorted(imported - SYSTEM_DLLS)}"


def test_stripped_and_under_one_mebibyte(pe, exe):
    # A symbol table or debug sections would make the size meaningless.
    assert pe.FILE_HEADER.PointerToSymbolTable == 0 and pe.FILE_HEADER.NumberOfSymbols == 0
    assert not any(s.Name.rstrip(b"\0").startswith(b".debug") for s in pe.sections)
    assert exe.stat().st_size < 1024 * 1024
