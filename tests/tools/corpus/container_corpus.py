#!/usr/bin/env python3
"""Writes the container corpus of the archive and mail tests into a folder: each form the engine
walks, holding the test file given as the second argument, plus the forms it must report as not
analysed and the bombs it must survive. Made at run time so no binary fixtures are kept.

usage: container_corpus.py FOLDER TESTFILE
"""
import email.message
import gzip
import io
import mailbox
import os
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

MEMBER = "dir/eicar.com"


def zip_bytes(entries, compression=zipfile.ZIP_DEFLATED, force_zip64=False):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))
            info.compress_type = compression
            with archive.open(info, "w", force_zip64=force_zip64) as member:
                member.write(data)
    return out.getvalue()


class Unseekable(io.RawIOBase):
    """A stream zipfile cannot seek back in, so it writes data descriptors after each member."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)

    def tell(self):
        raise OSError("unseekable")


def descriptor_zip(data):
    sink = Unseekable()
    with zipfile.ZipFile(sink, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(zipfile.ZipInfo(MEMBER, (2020, 1, 1, 0, 0, 0)), data)
    return bytes(sink.data)


def with_method(archive, method, flag=0):
    """The archive with every member's method (and extra flag bits) rewritten in both headers."""
    b = bytearray(archive)
    for signature, flags_at, method_at in ((b"PK\x03\x04", 6, 8), (b"PK\x01\x02", 8, 10)):
        at = b.find(signature)
        while at >= 0:
            struct.pack_into("<H", b, at + flags_at, struct.unpack_from("<H", b, at + flags_at)[0] | flag)
            struct.pack_into("<H", b, at + method_at, method)
            at = b.find(signature, at + 4)
    return bytes(b)


def deflate64_zip(data):
    # A raw deflate stream without length-258 matches reads the same as Deflate64.
    return with_method(zip_bytes([(MEMBER, data)]), 9)


def message(body_setter):
    m = email.message.EmailMessage()
    m["From"] = "sender@example.org"
    m["To"] = "user@example.org"
    m["Subject"] = "corpus"
    body_setter(m)
    return m


def attachment_mail(data):
    def fill(m):
        m.set_content("see the attachment\n")
        m.add_attachment(data, maintype="application", subtype="octet-stream", filename="eicar.com")
    return message(fill)


def quoted_mail(data):
    """A quoted-printable body where every byte is escaped and the lines are broken softly."""
    escaped = "".join("=%02X" % b for b in data)
    lines = [escaped[at:at + 72] for at in range(0, len(escaped), 72)]
    head = "From: sender@example.org\r\nTo: user@example.org\r\nSubject: corpus\r\nMIME-Version: 1.0\r\n" \
        "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    return (head + "=\r\n".join(lines) + "\r\n").encode("ascii")


BINHEX_ALPHABET = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr"


def binhex_text(name, data):
    """BinHex 4.0 text of a file: header, data fork and an empty resource fork with their CRCs,
    the run-length code over them (runs of three or more as byte 0x90 count, 0x90 as 0x90 0),
    then six bits a character in lines of 64."""
    import binascii

    def crc(b):
        return struct.pack(">H", binascii.crc_hqx(b, 0))

    head = bytes([len(name)]) + name + b"\0" + b"TEXT" + b"ttxt" + b"\0\0" + struct.pack(">II", len(data), 0)
    stream = head + crc(head) + data + crc(data) + crc(b"")
    coded = bytearray()
    at = 0
    while at < len(stream):
        byte = stream[at]
        run = 1
        while at + run < len(stream) and stream[at + run] == byte and run < 255:
            run += 1
        if byte == 0x90:
            coded += b"\x90\x00"
            run = 1
        elif run >= 3:
            coded += bytes([byte, 0x90, run])
        else:
            coded.append(byte)
            run = 1
        at += run
    bits = "".join(format(b, "08b") for b in coded)
    bits += "0" * (-len(bits) % 6)
    chars = "".join(BINHEX_ALPHABET[int(bits[i:i + 6], 2)] for i in range(0, len(bits), 6))
    lines = [chars[i:i + 64] for i in range(0, len(chars), 64)]
    return "(This file must be converted with BinHex 4.0)\r\n\r\n:" + "\r\n".join(lines) + ":\r\n"


def binhex_mail(data, damaged=False):
    text = binhex_text(b"eicar.com", data)
    if damaged:
        # One character of the data fork changed for another of the alphabet: its CRC fails.
        at = text.index(":") + 40
        text = text[:at] + ("!" if text[at] != "!" else "#") + text[at + 1:]
    head = "From: sender@example.org\r\nTo: user@example.org\r\nSubject: corpus\r\nMIME-Version: 1.0\r\n" \
        "Content-Type: application/mac-binhex40; name=\"eicar.hqx\"\r\n\r\n"
    return (head + text).encode("ascii")


def uu_body(data):
    import binascii
    lines = ["begin 644 eicar.com"]
    for at in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[at:at + 45]).decode("ascii").rstrip("\n"))
    lines += ["`", "end", ""]
    return "\n".join(lines)


def mbox_bytes(folder, data):
    path = os.path.join(folder, "mailbox.mbox.tmp")
    box = mailbox.mbox(path)
    for i in range(2):
        box.add(message(lambda m, i=i: m.set_content("clean message %d\n" % i)))
    box.add(attachment_mail(data))
    box.flush()
    box.close()
    with open(path, "rb") as f:
        content = f.read()
    os.remove(path)
    return content


def cfb_bytes(stream_name, data):
    """A version 3 compound document with one stream in the mini stream: header, FAT sector,
    directory sector, mini FAT sector and one mini stream sector."""
    sector = 512
    fat = [0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFE] + [0xFFFFFFFF] * 124
    header = bytearray(512)
    header[0:8] = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"
    struct.pack_into("<HHHHH", header, 24, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into("<IIIIIIIII", header, 44, 1, 1, 0, 4096, 2, 1, 0xFFFFFFFE, 0, 0)
    for i in range(109):
        struct.pack_into("<I", header, 76 + 4 * i, 0 if i == 0 else 0xFFFFFFFF)

    def entry(name, kind, start, size, child=0xFFFFFFFF):
        e = bytearray(128)
        encoded = (name + "\0").encode("utf-16-le")
        e[0:len(encoded)] = encoded
        struct.pack_into("<HBB", e, 64, len(encoded), kind, 1)
        struct.pack_into("<III", e, 68, 0xFFFFFFFF, 0xFFFFFFFF, child)
        struct.pack_into("<II", e, 116, start, size)
        return bytes(e)

    mini_sectors = (len(data) + 63) // 64
    assert mini_sectors <= 8, "the stream must fit one sector of the mini stream"
    directory = entry("Root Entry", 5, 3, 64 * mini_sectors, child=1) + entry(stream_name, 2, 0, len(data)) + bytes(256)
    chain = list(range(1, mini_sectors)) + [0xFFFFFFFE]
    minifat = struct.pack("<%dI" % mini_sectors, *chain) + b"\xFF" * (512 - 4 * mini_sectors)
    ministream = data.ljust(sector, b"\0")
    return bytes(header) + struct.pack("<128I", *fat) + directory + minifat + ministream


def split_first_segment(data):
    """The first file of an archive split over several: the split marker and the local headers
    with their data; the directory would follow in the last file."""
    whole = zip_bytes([(MEMBER, data)], zipfile.ZIP_STORED)
    end = whole.rfind(b"PK\x05\x06")
    return b"PK\x07\x08" + whole[:struct.unpack_from("<I", whole, end + 16)[0]]


def split_last_segment(entries, cut):
    """The last file of an archive split in two at `cut` bytes of its stored form: the rest of
    the data, then the directory and the end record, which name the disk each entry starts on
    and count this file as the second disk."""
    whole = zip_bytes(entries, zipfile.ZIP_STORED)
    end = whole.rfind(b"PK\x05\x06")
    count, size, offset = struct.unpack_from("<HII", whole, end + 10)
    assert cut <= offset
    last = bytearray(whole[cut:])
    at = offset - cut
    for _ in range(count):
        local = struct.unpack_from("<I", last, at + 42)[0]
        # The first disk starts with the split marker, which its offsets count.
        disk, local = (0, local + 4) if local < cut else (1, local - cut)
        struct.pack_into("<HI", last, at + 34, disk, 0)
        struct.pack_into("<I", last, at + 42, local)
        at += 46 + sum(struct.unpack_from("<HHH", last, at + 28))
    struct.pack_into("<HHHHII", last, end - cut + 4, 1, 1, count, count, size, offset - cut)
    return bytes(last)


def split_middle_segment(data):
    """A middle file of an archive split in three: a piece of the test file's stored data, with
    no header, marker or directory of its own."""
    whole = zip_bytes([(MEMBER, data)], zipfile.ZIP_STORED)
    start = 30 + len(MEMBER)
    assert len(data) > 20
    return whole[start + 10:start + len(data) - 10]


def with_comment(archive, comment):
    """The archive with an archive comment after its end record."""
    end = archive.rfind(b"PK\x05\x06")
    assert end + 22 == len(archive)
    return archive[:end + 20] + struct.pack("<H", len(comment)) + comment


def prefixed_zip(prefix, archive, adjusted):
    """The archive behind other bytes, as a self-extractor's program stands before it; with its
    offsets adjusted to count from the file's start (as `zip -A` does) or left as written."""
    whole = bytearray(prefix + archive)
    if adjusted:
        shift = len(prefix)
        end = whole.rfind(b"PK\x05\x06")
        directory = struct.unpack_from("<I", whole, end + 16)[0] + shift
        struct.pack_into("<I", whole, end + 16, directory)
        at = directory
        while at < end:
            name, extra, comment = struct.unpack_from("<HHH", whole, at + 28)
            struct.pack_into("<I", whole, at + 42, struct.unpack_from("<I", whole, at + 42)[0] + shift)
            at += 46 + name + extra + comment
    return bytes(whole)


def zip_tool_sfx(prefix, archive):
    """The archive behind a program, its offsets adjusted by Info-ZIP's own `zip -A`."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "sfx.zip")
        with open(path, "wb") as f:
            f.write(prefix + archive)
        subprocess.run(["/usr/bin/zip", "-q", "-A", path], check=True)
        with open(path, "rb") as f:
            return f.read()


def false_end_in_comment(archive):
    """The archive with a comment that holds an end record of its own, leading nowhere."""
    fake = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, 3, 3, 1000, 0x7FFFFFF0, 0)
    return with_comment(archive, fake)


def gzip_member(data, flags):
    """A GZIP member with the optional header fields the flags ask for (RFC 1952)."""
    deflated = gzip.compress(data, mtime=0)
    header = bytearray(deflated[:10])
    header[3] = flags
    if flags & 4:
        header += struct.pack("<H", 8) + b"AB\x04\x00xyzw"
    if flags & 8:
        header += b"eicar.com\x00"
    if flags & 16:
        header += b"a comment\x00"
    if flags & 2:
        header += struct.pack("<H", zlib.crc32(bytes(header)) & 0xFFFF)
    return bytes(header) + deflated[10:]


def nest(data, levels):
    """The test file at the bottom of stored archives nested `levels` deep."""
    content, name = data, MEMBER
    for _ in range(levels):
        content, name = zip_bytes([(name, content)], zipfile.ZIP_STORED), "level.zip"
    return content


def gzip_bomb_claim():
    """A GZIP file whose trailer claims 4 GiB - 1 bytes."""
    body = gzip.compress(b"A" * 1024)
    return body[:-4] + struct.pack("<I", 0xFFFFFFFF)


def write(folder, name, content):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)


def main():
    folder, test_file = sys.argv[1], sys.argv[2]
    with open(test_file, "rb") as f:
        data = f.read()
    inner = zip_bytes([(MEMBER, data)])
    middle = zip_bytes([("inner.zip", inner)])
    forms = {
        "stored.zip": zip_bytes([(MEMBER, data)], zipfile.ZIP_STORED),
        "deflated.zip": zip_bytes([("clean.txt", b"nothing here\n"), (MEMBER, data)]),
        "twice.zip": zip_bytes([("one/first.com", data), ("clean.txt", b"nothing here\n"), ("two/second.com", data)]),
        "deflate64.zip": deflate64_zip(data),
        "nested.zip": zip_bytes([("middle.zip", middle)]),
        "eicar.com.gz": gzip.compress(data),
        "descriptor.zip": descriptor_zip(data),
        "zip64.zip": zip_bytes([(MEMBER, data)], force_zip64=True),
        "prefixed.zip": b"PK00" + zip_bytes([(MEMBER, data)]),
        "commented.zip": with_comment(zip_bytes([(MEMBER, data)]), b"a comment after the directory\n" * 200),
        "base64.eml": attachment_mail(data).as_bytes(),
        "quoted.eml": quoted_mail(data),
        "uuencoded.eml": message(lambda m: m.set_content(uu_body(data))).as_bytes(),
        "binhex.eml": binhex_mail(data),
        "rfc822.eml": message(lambda m: (m.set_content("forwarded\n"),
                                          m.add_attachment(attachment_mail(data)))).as_bytes(),
        "mailbox.mbox": mbox_bytes(folder, data),
        "compound.doc": cfb_bytes("Payload", data),
        # Archives behind other bytes, and an end record hidden in the comment.
        "stub16.zip": prefixed_zip(b"x" * 16, inner, False),
        "stub-program.zip": prefixed_zip(b"MZ" + bytes(65534), inner, False),
        "stub-program-adjusted.zip": prefixed_zip(b"MZ" + bytes(65534), inner, True),
        "stub-text.zip": prefixed_zip(b"#!/bin/sh\nexec unpack \"$0\"\n", inner, True),
        "stub-zip-tool.zip": zip_tool_sfx(b"MZ" + bytes(4094), inner),
        "false-end.zip": false_end_in_comment(inner),
        # GZIP as RFC 1952 allows it.
        "extra.gz": gzip_member(data, 4),
        "named-commented.gz": gzip_member(data, 8 | 16),
        "header-crc.gz": gzip_member(data, 2 | 4 | 8 | 16),
        # The kit's patterns stand at fixed offsets in the content, which is all members' in a row.
        "members.gz": gzip_member(data, 8) + gzip.compress(b"second member\n"),
        "zero-padded.gz": gzip.compress(data) + bytes(1024),
        # Forms that must be reported as not analysed, never as clean.
        "encrypted.zip": with_method(zip_bytes([(MEMBER, data)], zipfile.ZIP_STORED), 0, flag=1),
        # AES marks its members with method 99 and the same encryption flag.
        "aes.zip": with_method(zip_bytes([(MEMBER, data)]), 99, flag=1),
        "bzip2.zip": zip_bytes([(MEMBER, data)], zipfile.ZIP_BZIP2),
        "claims4g.gz": gzip_bomb_claim(),
        "split.z01": split_first_segment(data),
        # The last file, starting inside the test file's data, and one starting with a member.
        "split.zip": split_last_segment([(MEMBER, data)], 40 + len(MEMBER)),
        "split-member.zip": split_last_segment([(MEMBER, data), ("clean.txt", b"nothing here\n")],
                                               30 + len(MEMBER) + len(data)),
        # A middle file, which only its name tells, and a last file with an archive comment
        # longer than the head that identification reads.
        "split.z02": split_middle_segment(data),
        "split-comment.zip": with_comment(split_last_segment([(MEMBER, data)], 40 + len(MEMBER)),
                                          b"written by a splitting tool\n" * 1500),
        "damaged.hqx.eml": binhex_mail(data, damaged=True),
        "trailing.gz": gzip.compress(b"nothing here\n") + b"appended text that is no member",
        "inflates-past-64m.gz": gzip.compress(bytes(64 * 1024 * 1024 + 1), 1),
        # Bombs: the walk ends within its bounds.
        "deep.zip": deep_zip(),
        # Nests within the depth limit and far beyond it.
        "nest17.zip": nest(data, 17),
        "nest50.zip": nest(data, 50),
        "overlap.zip": overlapping_zip(),
    }
    for name, content in forms.items():
        write(folder, name, content)
    write(folder, "eicar.com", data)


def deep_zip():
    """Archives nested far beyond any depth limit, each level one stored member."""
    content = b"bottom\n"
    for level in range(10000 if os.environ.get("HX_CORPUS_FULL_DEPTH") else 200):
        content = zip_bytes([("level.zip", content)], zipfile.ZIP_STORED)
    return content


def overlapping_zip():
    """Many central entries pointing at one local member: a walk must not multiply its work
    beyond the entries it lists."""
    one = zip_bytes([("a", b"B" * 1024 * 1024)], zipfile.ZIP_DEFLATED)
    end = one.rfind(b"PK\x05\x06")
    central_at = struct.unpack_from("<I", one, end + 16)[0]
    central = one[central_at:end]
    count = 2000
    body = one[:central_at] + central * count
    eocd = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, count, count, len(central) * count, central_at, 0)
    return body + eocd


if __name__ == "__main__":
    main()
