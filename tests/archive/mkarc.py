#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds the archive fixtures of the archive tests from a JSON description.

    mkarc.py '{"kind": "zip", "out": "/tmp/a.zip", "members": [...]}'
    mkarc.py @description.json

kind: zip, tar (with "compress": gz, bz2, xz, zst or none) or lzh (stored
-lh0- members under a level 0 header, the form of old Japanese archives).
A member: name (text), data (text, UTF-8) or zeros (that many zero bytes),
type (file, dir, symlink, hardlink, fifo, chr; tar only but for file and
dir), target (of a link), enc (zip, lzh and tar names: cp932 or utf8; zip
utf8 sets the UTF-8 flag, utf8-unflagged writes UTF-8 without it), store
(zip: no compression).
"""
import io
import json
import subprocess
import sys
import tarfile
import zipfile


def member_bytes(m):
    if "zeros" in m:
        return b"\0" * m["zeros"]
    return m.get("data", "").encode("utf-8")


class RawNameInfo(zipfile.ZipInfo):
    """A member whose name bytes are written as they are, without the UTF-8 flag."""
    __slots__ = ("raw",)

    def _encodeFilenameFlags(self):
        return self.raw, self.flag_bits & ~0x800


def make_zip(spec):
    with zipfile.ZipFile(spec["out"], "w") as z:
        for m in spec["members"]:
            raw = m.get("enc") in ("cp932", "utf8-unflagged")
            info = (RawNameInfo if raw else zipfile.ZipInfo)(m["name"], date_time=(2024, 5, 6, 7, 8, 10))
            if raw:
                info.raw = m["name"].encode("cp932" if m["enc"] == "cp932" else "utf-8")
            info.compress_type = zipfile.ZIP_STORED if m.get("store") else zipfile.ZIP_DEFLATED
            if m.get("type") == "dir":
                info.external_attr = (0o40755 << 16) | 0x10
            else:
                info.external_attr = 0o100644 << 16
            z.writestr(info, b"" if m.get("type") == "dir" else member_bytes(m))


def make_tar(spec):
    buf = io.BytesIO()
    # CP932 names are written as their bytes in a GNU tar (no pax header).
    cp932 = any(m.get("enc") == "cp932" for m in spec["members"])
    fmt = tarfile.GNU_FORMAT if cp932 else tarfile.PAX_FORMAT
    with tarfile.open(fileobj=buf, mode="w", format=fmt, encoding="cp932" if cp932 else "utf-8") as t:
        for m in spec["members"]:
            info = tarfile.TarInfo(m["name"])
            info.mtime = 1715000000
            kind = m.get("type", "file")
            data = b""
            if kind == "file":
                data = member_bytes(m)
                info.size = len(data)
            elif kind == "dir":
                info.type = tarfile.DIRTYPE
                info.mode = 0o755
            elif kind == "symlink":
                info.type = tarfile.SYMTYPE
                info.linkname = m["target"]
            elif kind == "hardlink":
                info.type = tarfile.LNKTYPE
                info.linkname = m["target"]
            elif kind == "fifo":
                info.type = tarfile.FIFOTYPE
            elif kind == "chr":
                info.type = tarfile.CHRTYPE
                info.devmajor, info.devminor = 1, 3
            t.addfile(info, io.BytesIO(data) if kind == "file" else None)
    raw = buf.getvalue()
    comp = spec.get("compress", "none")
    if comp != "none":
        prog = {"gz": ["gzip", "-c"], "bz2": ["bzip2", "-c"], "xz": ["xz", "-c"], "zst": ["zstd", "-q", "-c"]}[comp]
        raw = subprocess.run(prog, input=raw, stdout=subprocess.PIPE, check=True).stdout
    with open(spec["out"], "wb") as f:
        f.write(raw)


def crc16(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def make_lzh(spec):
    out = bytearray()
    for m in spec["members"]:
        name = m["name"].encode("cp932" if m.get("enc", "cp932") == "cp932" else "utf-8")
        data = member_bytes(m)
        body = bytearray(b"-lh0-")
        body += len(data).to_bytes(4, "little") * 2
        # DOS time 07:08:10, date 2024-05-06.
        body += ((7 << 11) | (8 << 5) | 5).to_bytes(2, "little")
        body += (((2024 - 1980) << 9) | (5 << 5) | 6).to_bytes(2, "little")
        body += bytes([0x20, 0, len(name)]) + name
        body += crc16(data).to_bytes(2, "little")
        out += bytes([len(body), sum(body) & 0xFF]) + body + data
    out += b"\0"
    with open(spec["out"], "wb") as f:
        f.write(out)


def main():
    arg = sys.argv[1]
    if arg.startswith("@"):
        with open(arg[1:], encoding="utf-8") as f:
            arg = f.read()
    spec = json.loads(arg)
    {"zip": make_zip, "tar": make_tar, "lzh": make_lzh}[spec["kind"]](spec)


if __name__ == "__main__":
    main()
