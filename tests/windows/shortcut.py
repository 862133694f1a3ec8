#!/usr/bin/python3
"""Reads a Windows shortcut (.lnk, the Shell Link format) the way the Start menu does:

  shortcut.py SHORTCUT.lnk

prints what it starts and with which icon, one NAME=VALUE a line:
  target=C:\\...\\Pivor.exe    the program (the link's local base path)
  arguments=...               its command-line arguments
  working_dir=C:\\...          the folder it starts in
  icon=C:\\...\\Pivor.exe       the file holding the icon, and
  icon_index=0                the icon's index in it
A field the shortcut leaves out prints empty. Exits with status 1 when the file is no
shell link or is cut short.
"""
import struct
import sys

# The header's size and class id, the same in every shell link.
HEADER_SIZE = 0x4C
LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")

# LinkFlags: which optional parts follow the header, in this order.
HAS_ID_LIST, HAS_LINK_INFO = 0x1, 0x2
STRING_FIELDS = [(0x4, "name"), (0x8, "relative_path"), (0x10, "working_dir"),
                 (0x20, "arguments"), (0x40, "icon")]
IS_UNICODE = 0x80
# LinkInfoFlags: the target is on a local volume, with its path given.
VOLUME_ID_AND_LOCAL_BASE_PATH = 0x1


def c_string(data, offset, unicode):
    """A string ending in a NUL (two bytes wide in UTF-16) at offset."""
    if not unicode:
        return data[offset:data.index(b"\0", offset)].decode("cp1252")
    end = offset
    while data[end:end + 2] != b"\0\0":
        if end + 2 > len(data):
            raise ValueError("cut short in its target path")
        end += 2
    return data[offset:end].decode("utf-16-le")


def read(data):
    size, clsid, flags = struct.unpack_from("<I16sI", data, 0)
    if size != HEADER_SIZE or clsid != LINK_CLSID:
        raise ValueError("not a shell link")
    fields = {"target": "", "icon_index": str(struct.unpack_from("<i", data, 0x38)[0])}
    offset = HEADER_SIZE
    if flags & HAS_ID_LIST:
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    if flags & HAS_LINK_INFO:
        info_size, header_size, info_flags = struct.unpack_from("<III", data, offset)
        if info_flags & VOLUME_ID_AND_LOCAL_BASE_PATH:
            # The Unicode path, where the header is long enough to point at one.
            if header_size >= 0x24:
                unicode_offset = struct.unpack_from("<I", data, offset + 0x1C)[0]
                fields["target"] = c_string(data, offset + unicode_offset, True)
            else:
                base_offset = struct.unpack_from("<I", data, offset + 0x10)[0]
                fields["target"] = c_string(data, offset + base_offset, False)
        offset += info_size
    unicode = bool(flags & IS_UNICODE)
    for bit, name in STRING_FIELDS:
        value = ""
        if flags & bit:
            # A count of characters, then the characters, with no terminator required
            # (some writers count and write one anyway).
            count = struct.unpack_from("<H", data, offset)[0]
            width = 2 if unicode else 1
            raw = data[offset + 2:offset + 2 + count * width]
            if len(raw) != count * width:
                raise ValueError("cut short in its %s" % name)
            value = raw.decode("utf-16-le" if unicode else "cp1252").rstrip("\0")
            offset += 2 + count * width
        fields[name] = value
    return fields


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    try:
        fields = read(open(argv[1], "rb").read())
    except (ValueError, struct.error, IndexError) as error:
        print("%s: %s" % (argv[1], error), file=sys.stderr)
        return 1
    for name in ["target", "arguments", "working_dir", "icon", "icon_index"]:
        print("%s=%s" % (name, fields[name]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
