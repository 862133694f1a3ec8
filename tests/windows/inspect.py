#!/usr/bin/env python3
"""Reads what scripts/windows/test.sh checks in the Windows build, straight from the files.

  inspect.py resources FILE.exe          version block, icon groups and manifest of a PE file
  inspect.py editor SHOT.rgb WIDTH X Y   the editor skin, its top-left corner at (X, Y)
  inspect.py changed A.rgb B.rgb WIDTH X Y W H   share of pixels that differ in a region
  inspect.py red SHOT.rgb WIDTH X Y W H  centre of the reddish pixels in a region
  inspect.py state SETTINGS              the plug-in state saved in a Pivor.settings file
  inspect.py tone OUT.raw IN.raw RATE FREQ   the app's output for a sine at its input

Screenshots are raw 8-bit RGB (`convert shot.png -depth 8 rgb:shot.rgb`), audio is raw
interleaved stereo s16le. Each command prints what it read; the checks print FAIL lines
and exit with status 1 when something is off.
"""
import math
import struct
import sys
import xml.etree.ElementTree as ET

failures = []


def fail(message):
    failures.append(message)
    print("FAIL " + message)


# --- PE resources ----------------------------------------------------------------------

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class PE:
    def __init__(self, path):
        self.data = open(path, "rb").read()
        d = self.data
        if d[:2] != b"MZ":
            raise SystemExit("not a PE file: " + path)
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise SystemExit("not a PE file: " + path)
        num_sections = struct.unpack_from("<H", d, pe + 6)[0]
        opt_size = struct.unpack_from("<H", d, pe + 20)[0]
        opt = pe + 24
        magic = struct.unpack_from("<H", d, opt)[0]
        data_dirs = opt + (112 if magic == 0x20B else 96)
        self.rsrc_rva = struct.unpack_from("<I", d, data_dirs + 2 * 8)[0]
        self.sections = []
        for i in range(num_sections):
            s = opt + opt_size + 40 * i
            vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", d, s + 8)
            self.sections.append((va, max(vsize, rawsize), rawptr))

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError("RVA %x outside every section" % rva)

    def resources(self):
        """{type: {name: bytes}} for the first language of each resource."""
        if not self.rsrc_rva:
            return {}
        base = self.offset(self.rsrc_rva)
        d = self.data

        def name_of(entry_name):
            if entry_name & 0x80000000:
                at = base + (entry_name & 0x7FFFFFFF)
                n = struct.unpack_from("<H", d, at)[0]
                return d[at + 2:at + 2 + 2 * n].decode("utf-16-le")
            return entry_name

        def entries(dir_offset):
            named, ids = struct.unpack_from("<HH", d, base + dir_offset + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", d, base + dir_offset + 16 + 8 * i)
                yield name_of(name), target

        out = {}
        for rtype, t in entries(0):
            out[rtype] = {}
            for rname, n in entries(t & 0x7FFFFFFF):
                for _lang, leaf in entries(n & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", d, base + leaf)
                    at = self.offset(rva)
                    out[rtype][rname] = d[at:at + size]
                    break
        return out


def version_nodes(blob, at, end):
    """The VS_VERSIONINFO tree's nodes from at to end: (key, value bytes, children's start, node end)."""
    while at + 6 <= end:
        length, value_len, kind = struct.unpack_from("<HHH", blob, at)
        if length == 0:
            break
        key_end = at + 6
        while blob[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = blob[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_bytes = value_len * 2 if kind == 1 else value_len  # text values count characters
        yield key, blob[value_at:value_at + value_bytes], (value_at + value_bytes + 3) & ~3, at + length
        at = (at + length + 3) & ~3


def version_info(blob):
    """(fixed file version, fixed product version, {string name: value})."""
    key, fixed, children, end = next(version_nodes(blob, 0, len(blob)))
    sig, _sv, fv_ms, fv_ls, pv_ms, pv_ls = struct.unpack_from("<IIIIII", fixed, 0)
    if key != "VS_VERSION_INFO" or sig != 0xFEEF04BD:
        raise ValueError("no VS_VERSION_INFO")

    def dotted(ms, ls):
        return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    strings = {}
    for key, _v, tables, tables_end in version_nodes(blob, children, end):
        if key == "StringFileInfo":
            for _lang, _v2, entries, entries_end in version_nodes(blob, tables, tables_end):
                for name, value, _c, _e in version_nodes(blob, entries, entries_end):
                    strings[name] = value.decode("utf-16-le").rstrip("\0")
    return dotted(fv_ms, fv_ls), dotted(pv_ms, pv_ls), strings


def icon_image(blob):
    """(width, height, bits per pixel, 'png' or 'bmp') read from the image itself."""
    if blob[:8] == b"\x89PNG\r\n\x1a\n":
        w, h, depth, colour = struct.unpack_from(">IIBB", blob, 16)
        channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour, 0)
        return w, h, depth * channels, "png"
    size, w, h, _planes, bpp = struct.unpack_from("<IiiHH", blob, 0)
    if size != 40:
        raise ValueError("icon image is neither PNG nor a DIB")
    return w, h // 2, bpp, "bmp"  # a DIB icon's height counts the AND mask too


def cmd_resources(path):
    res = PE(path).resources()

    if RT_VERSION not in res:
        fail("no version resource")
    else:
        blob = next(iter(res[RT_VERSION].values()))
        fixed_file, fixed_product, strings = version_info(blob)
        print("VERSION fixed FILEVERSION %s" % fixed_file)
        print("VERSION fixed PRODUCTVERSION %s" % fixed_product)
        for k, v in strings.items():
            print("VERSION string %s=%s" % (k, v))

    icons = res.get(RT_ICON, {})
    for name, group in sorted(res.get(RT_GROUP_ICON, {}).items(), key=lambda kv: str(kv[0])):
        _reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        sizes = []
        for i in range(count):
            w, h, _c, _r, _planes, bpp, _bytes, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            w, h = w or 256, h or 256
            if icon_id not in icons:
                fail("%s: entry %d names icon %d, which is missing" % (name, i, icon_id))
                continue
            iw, ih, ibpp, fmt = icon_image(icons[icon_id])
            if (iw, ih, ibpp) != (w, h, bpp):
                fail("%s: directory says %dx%d %d bpp, the image is %dx%d %d bpp" % (name, w, h, bpp, iw, ih, ibpp))
            sizes.append("%dx%d/%dbpp/%s" % (iw, ih, ibpp, fmt))
        print("ICONGROUP %s %s" % (name, " ".join(sizes)))

    manifests = res.get(RT_MANIFEST, {})
    for name, blob in manifests.items():
        text = blob.decode("utf-8")
        print("MANIFEST id %s" % name)
        ns = {"v1": "urn:schemas-microsoft-com:asm.v1", "v3": "urn:schemas-microsoft-com:asm.v3"}
        root = ET.fromstring(text.encode("utf-8"))
        for level in root.iter("{urn:schemas-microsoft-com:asm.v3}requestedExecutionLevel"):
            print("MANIFEST requestedExecutionLevel=%s" % level.get("level"))
        for ident in root.findall("v1:dependency/v1:dependentAssembly/v1:assemblyIdentity", ns):
            print("MANIFEST dependency %s %s" % (ident.get("name"), ident.get("version")))
    if not manifests:
        print("MANIFEST none")


# --- Screenshots -----------------------------------------------------------------------

class Shot:
    def __init__(self, path, width):
        self.data = open(path, "rb").read()
        self.width = width
        self.height = len(self.data) // (3 * width)

    def px(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])


def cmd_editor(path, width, ex, ey):
    shot = Shot(path, int(width))
    ex, ey = int(ex), int(ey)

    def at(x, y):
        return shot.px(int(math.floor(ex + x)), int(math.floor(ey + y)))

    def skin(p):
        return 0x18 <= min(p) and max(p) <= 0x34 and max(p) - min(p) <= 8

    # Plain skin beside the knobs and below the centre knob.
    for x, y in ((30, 200), (370, 200), (120, 330), (280, 330), (200, 330), (100, 40), (300, 40)):
        p = at(x, y)
        print("skin (%d,%d) #%02x%02x%02x" % (x, y, *p))
        if not skin(p):
            fail("editor (%d,%d) is #%02x%02x%02x, not the dark grey skin" % (x, y, *p))

    # The centre knob's white ring (radii 92.5 to 97.5 around (200, 200)), with skin
    # just inside and just outside it, at 16 angles.
    white = inside = outside = 0
    for k in range(16):
        a = 2 * math.pi * k / 16
        c, s = math.cos(a), -math.sin(a)
        ring, inner, outer = at(200 + 95 * c, 200 + 95 * s), at(200 + 87 * c, 200 + 87 * s), at(200 + 101 * c, 200 + 101 * s)
        white += min(ring) >= 0xE0
        inside += max(inner) <= 0x50
        outside += max(outer) <= 0x50
    print("ring: %d/16 white at r=95, %d/16 dark at r=87, %d/16 dark at r=101" % (white, inside, outside))
    # The transfer curve drawn inside the knob meets the ring on both sides: allow two.
    if white < 16 or inside < 14 or outside < 16:
        fail("the centre knob's ring is not where the editor puts it")


def cmd_changed(a, b, width, x, y, w, h):
    sa, sb = Shot(a, int(width)), Shot(b, int(width))
    x, y, w, h = int(x), int(y), int(w), int(h)
    changed = sum(1 for j in range(y, y + h) for i in range(x, x + w)
                  if max(abs(p - q) for p, q in zip(sa.px(i, j), sb.px(i, j))) > 24)
    print("%.3f" % (changed / float(w * h)))


def cmd_red(path, width, x, y, w, h):
    shot = Shot(path, int(width))
    x, y, w, h = int(x), int(y), int(w), int(h)
    pts = [(i, j) for j in range(y, y + h) for i in range(x, x + w)
           if shot.px(i, j)[0] >= 0x78 and shot.px(i, j)[1] <= 0x46 and shot.px(i, j)[2] <= 0x50]
    if len(pts) < 6:
        fail("no reddish close button in the region")
        return
    print("%d %d" % (round(sum(p[0] for p in pts) / len(pts)), round(sum(p[1] for p in pts) / len(pts))))


# --- The saved state -------------------------------------------------------------------

def juce_base64(text):
    """Decodes JUCE's MemoryBlock::toBase64Encoding(): "<size>.<6 bits a character>"."""
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size, _dot, chars = text.partition(".")
    n = 0
    for i, ch in enumerate(chars):
        n |= table.index(ch) << (6 * i)
    size = int(size)
    return (n & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def cmd_state(path):
    root = ET.parse(path).getroot()
    values = {v.get("name"): v.get("val") for v in root.iter("VALUE")}
    print("settings values: " + ", ".join(sorted(values)))
    if "filterState" not in values:
        fail("no filterState in " + path)
        return
    state = juce_base64(values["filterState"])
    print("filterState: %d bytes, starts %r" % (len(state), state[:16]))
    # JUCE's binary ValueTree: the type "Param", then one child a parameter, by id.
    if not state.startswith(b"Param\0"):
        fail("filterState is not a Pivor state tree")
    for pid in (b"dissl", b"amp", b"make", b"d3", b"button", b"bypass"):
        if pid + b"\0" not in state:
            fail("filterState lacks parameter %r" % pid)


# --- Audio -----------------------------------------------------------------------------

def power_at(x, f, rate):
    """Mean power of the component at f (Goertzel), in the units of x squared."""
    w = 2 * math.pi * f / rate
    c = 2 * math.cos(w)
    s1 = s2 = 0.0
    for v in x:
        s1, s2 = v + c * s1 - s2, s1
    return 2 * (s1 * s1 + s2 * s2 - c * s1 * s2) / (len(x) ** 2)


def loudest_channel(path):
    d = open(path, "rb").read()
    n = len(d) // 4
    s = struct.unpack("<%dh" % (2 * n), d[:4 * n])
    return max((s[c::2] for c in (0, 1)), key=lambda x: sum(v * v for v in x))


def cmd_tone(out_path, in_path, rate, freq):
    rate, freq = int(rate), float(freq)
    # Windows of 0.1 s, after the first half second (streams starting up). A dropout or
    # a skipped block in the stream shifts the phase, which a long analysis would
    # average away; the median of short windows is not fooled by a few of those.
    window = rate // 10
    found = {}
    for label, path in (("input", in_path), ("output", out_path)):
        x = loudest_channel(path)
        shares, thirds, levels = [], [], []
        for start in range(rate // 2, len(x) - window + 1, window):
            w = x[start:start + window]
            total = sum(v * v for v in w) / window
            h1, h3 = power_at(w, freq, rate), power_at(w, 3 * freq, rate)
            levels.append(math.sqrt(total) / 32768.0)
            shares.append(h1 / total if total else 0.0)
            thirds.append(h3 / h1 if h1 else 0.0)
        if len(levels) < 5:
            fail("%s recording is too short" % label)
            return
        median = lambda v: sorted(v)[len(v) // 2]
        found[label] = (median(levels), median(shares), median(thirds))
        print("%s: %d windows; median rms %.3f of full scale, %.0f Hz holds %.1f%% of the power "
              "(lowest %.1f%%), 3rd harmonic %.2e of the fundamental"
              % (label, len(levels), found[label][0], freq, 100 * found[label][1], 100 * min(shares), found[label][2]))

    rms, share, third = found["output"]
    if rms < 0.05:
        fail("the app's output is (nearly) silent")
    elif share < 0.5:
        fail("the app's output is not the input tone")
    # The input is a clean sine; the waveshaper adds odd harmonics on the way out.
    if third < 1e-3 or third < 100 * found["input"][2]:
        fail("no distortion products: the tone did not go through the effect")


def main(argv):
    commands = {"resources": (cmd_resources, 1), "editor": (cmd_editor, 4), "changed": (cmd_changed, 7),
                "red": (cmd_red, 6), "state": (cmd_state, 1), "tone": (cmd_tone, 4)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        print(__doc__)
        return 2
    commands[argv[1]][0](*argv[2:])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
