#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the PDF fixtures of the document tests into a folder.

    mkpdf.py FOLDER

ascii.pdf      two pages in Helvetica (a standard font), a word split into
               kerned pieces of one TJ and a line drawn as separate Tj runs;
cid.pdf        Japanese in a CID font that is not embedded, encoded with the
               predefined CMap UniJIS-UCS2-H (poppler maps it to text only
               through poppler-data), every glyph run placed on its own;
encrypted.pdf  ascii.pdf's text under the standard security handler (RC4,
               40-bit key) with the user password "secret";
looping.pdf    one page whose contents name one compressed stream of blanks
               a hundred thousand times: a reader works on it for hours.
"""
import hashlib
import struct
import sys
import zlib

PAD = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")
FILE_ID = bytes(range(16))


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for b in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


class Writer:
    """Objects numbered from 1; a stream object is (dictionary, data)."""

    def __init__(self):
        self.objs = []
        self.key = None  # the file key when encrypting

    def add(self, obj):
        self.objs.append(obj)
        return len(self.objs)

    def set(self, num, obj):
        self.objs[num - 1] = obj

    def crypt(self, num, data):
        if self.key is None:
            return data
        k = hashlib.md5(self.key + struct.pack("<I", num)[:3] + b"\0\0").digest()[: len(self.key) + 5]
        return rc4(k, data)

    def write(self, path, root, encrypt=None):
        out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for num, obj in enumerate(self.objs, 1):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % num
            if isinstance(obj, tuple):
                d, data = obj
                data = self.crypt(num, data) if num != encrypt else data
                out += d + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"
            else:
                out += obj
            out += b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objs) + 1)
        for off in offsets:
            out += b"%010d 00000 n \n" % off
        trailer = b"/Size %d /Root %d 0 R /ID [<%s> <%s>]" % (
            len(self.objs) + 1, root, FILE_ID.hex().encode(), FILE_ID.hex().encode())
        if encrypt:
            trailer += b" /Encrypt %d 0 R" % encrypt
        out += b"trailer\n<< " + trailer + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
        with open(path, "wb") as f:
            f.write(out)


def lit(s):
    return b"(" + s.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


def pages(w, contents, fonts):
    """Adds the page tree with one page per content stream; the catalog's number."""
    tree = w.add(None)
    kids = []
    for c in contents:
        refs = c if isinstance(c, list) else [c]
        body = b"[" + b" ".join(b"%d 0 R" % w.add((b"<<", r)) for r in refs[:1]) + b"]"
        if len(refs) > 1:  # the same stream named again and again
            body = b"[" + b" ".join([b"%d 0 R" % int(body[1:].split()[0])] * len(refs)) + b"]"
        kids.append(w.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] /Resources << /Font << %s >> >> "
                          b"/Contents %s >>" % (tree, fonts, body)))
    w.set(tree, b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), len(kids)))
    return w.add(b"<< /Type /Catalog /Pages %d 0 R >>" % tree)


def ascii_pages(w):
    font = w.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    one = (b"BT /F1 12 Tf 72 720 Td " + lit(b"Hello from page one") + b" Tj\n"
           b"0 -20 Td [(Qu) -10 (art) 5 (erly) 0 ( figures)] TJ\n"
           b"ET\n"
           b"BT /F1 12 Tf 72 680 Td (Sep) Tj ET\nBT /F1 12 Tf 93.34 680 Td (ara) Tj ET\n"
           b"BT /F1 12 Tf 110.68 680 Td (ted runs) Tj ET\n")
    two = b"BT /F1 12 Tf 72 720 Td (Second page text) Tj ET\n"
    return pages(w, [one, two], b"/F1 %d 0 R" % font)


def cid_font(w):
    desc = w.add(b"<< /Type /FontDescriptor /FontName /HeiseiKakuGo-W5 /Flags 4 /FontBBox [0 -200 1000 900] "
                 b"/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>")
    cid = w.add(b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiKakuGo-W5 "
                b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> "
                b"/FontDescriptor %d 0 R /DW 1000 >>" % desc)
    return w.add(b"<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiKakuGo-W5 /Encoding /UniJIS-UCS2-H "
                 b"/DescendantFonts [%d 0 R] >>" % cid)


def glyph_runs(text, runs, x, y, size=12):
    """Each run of the text drawn by a Tj of its own at its exact place."""
    out = bytearray()
    pos = 0
    for n in runs:
        piece = text[pos:pos + n]
        out += b"BT /F1 %d Tf 1 0 0 1 %.2f %.2f Tm <%s> Tj ET\n" % (
            size, x + pos * size, y, piece.encode("utf-16-be").hex().upper().encode())
        pos += n
    assert pos == len(text)
    return bytes(out)


def make_cid(path):
    w = Writer()
    font = cid_font(w)
    one = glyph_runs("今期の売上は前年比でした。", [2, 1, 2, 1, 1, 1, 1, 4], 72, 720)
    one += glyph_runs("報告書の二行目", [3, 4], 72, 690)
    two = glyph_runs("二頁目の本文", [1, 1, 1, 3], 72, 720)
    w.write(path, pages(w, [one, two], b"/F1 %d 0 R" % font))


def make_encrypted(path, user=b"secret", owner=b"owner"):
    w = Writer()
    p = -44  # may print; nothing else
    okey = hashlib.md5((owner + PAD)[:32]).digest()[:5]
    o = rc4(okey, (user + PAD)[:32])
    w.key = hashlib.md5((user + PAD)[:32] + o + struct.pack("<i", p) + FILE_ID).digest()[:5]
    u = rc4(w.key, PAD)
    root = ascii_pages(w)
    enc = w.add(b"<< /Filter /Standard /V 1 /R 2 /O <%s> /U <%s> /P %d >>" % (o.hex().encode(), u.hex().encode(), p))
    # Strings in the content streams only: the dictionaries hold none.
    w.write(path, root, encrypt=enc)


def make_looping(path):
    w = Writer()
    font = w.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    blanks = zlib.compressobj(9)
    data = b"".join(blanks.compress(b" " * (1 << 20)) for _ in range(64)) + blanks.flush()
    tree = w.add(None)
    stream = w.add((b"<< /Filter /FlateDecode", data))
    page = w.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 %d 0 R >> >> "
                 b"/Contents [%s] >>" % (tree, font, b" ".join([b"%d 0 R" % stream] * 100000)))
    w.set(tree, b"<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % page)
    w.write(path, w.add(b"<< /Type /Catalog /Pages %d 0 R >>" % tree))


def main():
    folder = sys.argv[1]
    w = Writer()
    w.write(folder + "/ascii.pdf", ascii_pages(w))
    make_cid(folder + "/cid.pdf")
    make_encrypted(folder + "/encrypted.pdf")
    make_looping(folder + "/looping.pdf")


if __name__ == "__main__":
    main()
