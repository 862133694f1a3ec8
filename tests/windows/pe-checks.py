#!/usr/bin/python3
"""Checks the Windows app and VST3 as files, read with Debian's pefile.

  pe-checks.py imports FILE...                         only DLLs that come with Windows
  pe-checks.py version FILE VERSION COMPANY PRODUCT [DESCRIPTION]
                                                       the version block (DESCRIPTION:
                                                       FileDescription, PRODUCT if not given)
  pe-checks.py icons FILE                              both icon groups and their images
  pe-checks.py manifest FILE                           asInvoker, Common Controls 6
  pe-checks.py vst3-bundle BUNDLE                      the bundle's layout and the plug-in's exports
  pe-checks.py same-icon FILE ICO                      FILE's one icon group holds ICO's images

Each prints what it read, then a FAIL line for everything that is off, and exits with
status 1 if there was any.
"""
import os
import struct
import sys
import xml.etree.ElementTree as ET

import pefile  # python3-pefile: Debian's own, hence /usr/bin/python3 above

# Windows' own DLLs. A MinGW runtime (libstdc++, libgcc, winpthread) or a zlib, libpng
# or libjpeg DLL among the imports would mean the program does not start on a plain
# Windows: they are all linked statically.
SYSTEM_DLLS = {
    "kernel32", "user32", "gdi32", "advapi32", "shell32", "ole32", "oleaut32", "comdlg32",
    "comctl32", "imm32", "shlwapi", "version", "wininet", "winmm", "ws2_32", "wsock32", "dxgi",
    "d2d1", "dwrite", "msvcrt", "rpcrt4", "uuid", "opengl32", "dwmapi", "crypt32", "setupapi",
    "uxtheme",
}

# JUCE writes two icon groups (big and small icon) with the same four images each:
# bitmaps for the small sizes, PNG for 256 px.
ICON_GROUPS = ["IDI_ICON1", "IDI_ICON2"]
ICON_IMAGES = ["16x16/32bpp/bmp", "32x32/32bpp/bmp", "48x48/32bpp/bmp", "256x256/32bpp/png"]

failures = []


def expect(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL " + message)


def load(path, directory):
    """The PE file with one of its data directories parsed: "IMPORT", "EXPORT" or "RESOURCE"
    (the last includes the version block). Only that one: a full parse of the app takes
    seconds, most of them in directories no check reads."""
    pe = pefile.PE(path, fast_load=True)
    wanted = [directory] + (["DELAY_IMPORT"] if directory == "IMPORT" else [])
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_" + d] for d in wanted])
    return pe


def resources(pe, kind):
    """{name or id: data} of the resources of one type, first language of each."""
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for entry in directory.entries if directory else []:
        if entry.id == pefile.RESOURCE_TYPE[kind]:
            found = {}
            for item in entry.directory.entries:
                leaf = item.directory.entries[0].data.struct
                found[str(item.name) if item.name else item.id] = pe.get_data(leaf.OffsetToData, leaf.Size)
            return found
    return {}


def imports(*paths):
    for path in paths:
        pe = load(path, "IMPORT")
        entries = getattr(pe, "DIRECTORY_ENTRY_IMPORT", []) + getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])
        dlls = [entry.dll.decode() for entry in entries]
        print("%s imports: %s" % (os.path.basename(path), " ".join(dlls)))
        expect(dlls, "%s imports nothing at all" % path)
        for dll in dlls:
            stem = dll.lower().removesuffix(".dll")
            expect(stem in SYSTEM_DLLS or stem.startswith("api-ms-win-"),
                   "%s imports %s, not a Windows DLL" % (path, dll))


def version(path, expected, company, product, description=None):
    pe = load(path, "RESOURCE")
    # "0.1" is 0.1.0.0 in the block's numeric fields.
    parts = (expected.split(".") + ["0"] * 4)[:4]
    numeric = ".".join(parts)
    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    expect(fixed, "no version block")
    if not fixed:
        return
    fixed = fixed[0]

    def dotted(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    file_version = dotted(fixed.FileVersionMS, fixed.FileVersionLS)
    product_version = dotted(fixed.ProductVersionMS, fixed.ProductVersionLS)
    print("fixed FILEVERSION %s PRODUCTVERSION %s" % (file_version, product_version))
    expect(file_version == numeric, "FILEVERSION is %s, not %s" % (file_version, numeric))
    expect(product_version == numeric, "PRODUCTVERSION is %s, not %s" % (product_version, numeric))

    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    for key, value in sorted(strings.items()):
        print("string %s=%s" % (key, value))
    wanted = {"CompanyName": company, "FileDescription": description or product, "ProductName": product,
              "FileVersion": expected, "ProductVersion": expected}
    for key, value in wanted.items():
        expect(strings.get(key) == value, "%s is %r, not %r" % (key, strings.get(key), value))


def icon_image(blob):
    """'WxH/BPPbpp/png' or '.../bmp', read from the image itself."""
    if blob[:8] == b"\x89PNG\r\n\x1a\n":
        w, h, depth, colour = struct.unpack_from(">IIBB", blob, 16)
        channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour, 0)
        return w, h, depth * channels, "png"
    size, w, h, _planes, bpp = struct.unpack_from("<IiiHH", blob, 0)
    if size != 40:
        return 0, 0, 0, "neither PNG nor a bitmap"
    return w, h // 2, bpp, "bmp"  # a bitmap icon's height counts its AND mask too


def icons(path):
    pe = load(path, "RESOURCE")
    images = resources(pe, "RT_ICON")
    groups = resources(pe, "RT_GROUP_ICON")
    expect(sorted(groups) == ICON_GROUPS, "icon groups %s, not %s" % (sorted(groups), ICON_GROUPS))
    for name, group in sorted(groups.items()):
        # The group's directory (GRPICONDIR): a count, then one 14-byte entry per image.
        count = struct.unpack_from("<H", group, 4)[0]
        found = []
        for i in range(count):
            w, h, _colours, _reserved, _planes, bpp, _size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            w, h = w or 256, h or 256
            if icon_id not in images:
                expect(False, "%s: entry %d names icon %d, which is missing" % (name, i, icon_id))
                continue
            iw, ih, ibpp, kind = icon_image(images[icon_id])
            expect((iw, ih, ibpp) == (w, h, bpp),
                   "%s: the directory says %dx%d %d bpp, the image is %dx%d %d bpp" % (name, w, h, bpp, iw, ih, ibpp))
            found.append("%dx%d/%dbpp/%s" % (iw, ih, ibpp, kind))
        print("%s: %s" % (name, " ".join(found)))
        expect(found == ICON_IMAGES, "%s holds %s, not %s" % (name, found, ICON_IMAGES))


def manifest(path):
    manifests = resources(load(path, "RESOURCE"), "RT_MANIFEST")
    print("manifests: %s" % sorted(manifests))
    # Id 1 is the one Windows reads for an .exe.
    expect(list(manifests) == [1], "the manifest is not resource 1")
    if 1 not in manifests:
        return
    root = ET.fromstring(manifests[1])
    asm1, asm3 = "{urn:schemas-microsoft-com:asm.v1}", "{urn:schemas-microsoft-com:asm.v3}"
    levels = [e.get("level") for e in root.iter(asm3 + "requestedExecutionLevel")]
    dependencies = [(e.get("name"), e.get("version"))
                    for e in root.findall("%sdependency/%sdependentAssembly/%sassemblyIdentity" % (asm1, asm1, asm1))]
    print("requestedExecutionLevel: %s" % levels)
    print("dependencies: %s" % dependencies)
    expect(levels == ["asInvoker"], "the execution level is not asInvoker alone")
    expect(("Microsoft.Windows.Common-Controls", "6.0.0.0") in dependencies, "no dependency on Common Controls 6")


def vst3_bundle(bundle):
    name = os.path.basename(bundle.rstrip("/"))
    module = os.path.join(bundle, "Contents", "x86_64-win", name)
    print("module: %s" % module)
    expect(os.path.isfile(module), "no %s" % module)
    # The folder icon: Explorer shows Plugin.ico for a bundle whose desktop.ini names it.
    desktop_ini = os.path.join(bundle, "desktop.ini")
    expect(os.path.isfile(os.path.join(bundle, "Plugin.ico")), "no Plugin.ico in the bundle")
    expect(os.path.isfile(desktop_ini) and "IconFile=Plugin.ico" in open(desktop_ini).read(),
           "no desktop.ini naming Plugin.ico in the bundle")
    if not os.path.isfile(module):
        return
    pe = load(module, "EXPORT")
    amd64 = pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]
    print("machine 0x%x, %s" % (pe.FILE_HEADER.Machine, "DLL" if pe.is_dll() else "not a DLL"))
    expect(amd64 and pe.is_dll(), "the plug-in is not a 64-bit Windows DLL")
    directory = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    exports = [symbol.name.decode() for symbol in (directory.symbols if directory else []) if symbol.name]
    print("exports: %s" % " ".join(exports))
    expect("GetPluginFactory" in exports, "GetPluginFactory is not exported")


def same_icon(path, ico):
    """FILE's only icon group lists the images of the .ico file ICO, in its order, each
    stored byte for byte as in the .ico (the setup program shows the app's icon)."""
    data = open(ico, "rb").read()
    _reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    expect(kind == 1 and count > 0, "%s is no icon file" % ico)
    wanted = []
    for i in range(count if kind == 1 else 0):
        # ICONDIRENTRY: size, colours, reserved, planes, bpp, bytes, offset.
        size, offset = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        wanted.append(data[offset:offset + size])
    pe = load(path, "RESOURCE")
    images = resources(pe, "RT_ICON")
    groups = resources(pe, "RT_GROUP_ICON")
    print("icon groups: %s; %s holds %d images" % (sorted(groups, key=str), os.path.basename(ico), len(wanted)))
    expect(len(groups) == 1, "%d icon groups, not one" % len(groups))
    for name, group in groups.items():
        # GRPICONDIR: a count, then 14-byte entries ending in the image's resource id.
        entries = struct.unpack_from("<H", group, 4)[0]
        found = [images.get(struct.unpack_from("<H", group, 6 + 14 * i + 12)[0]) for i in range(entries)]
        print("group %s: %s" % (name, " ".join("%dx%d" % icon_image(image)[:2] if image else "missing" for image in found)))
        expect(found == wanted, "group %s does not hold the images of %s" % (name, ico))


# Each command's function and how many arguments it takes: a number, a range, or None
# for one or more.
COMMANDS = {"imports": (imports, None), "version": (version, range(4, 6)), "icons": (icons, 1),
            "manifest": (manifest, 1), "vst3-bundle": (vst3_bundle, 1), "same-icon": (same_icon, 2)}


def main(argv):
    command, arity = COMMANDS.get(argv[1] if len(argv) > 1 else "", (None, 0))
    args = argv[2:]
    if isinstance(arity, int):
        arity = range(arity, arity + 1)
    if command is None or not args or (arity is not None and len(args) not in arity):
        print(__doc__)
        return 2
    command(*args)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
