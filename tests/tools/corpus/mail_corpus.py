#!/usr/bin/env python3
"""Writes the mail corpus of the mail-form tests into a folder: the test file given as the second
argument carried in each way a mail reader reads it (delimiters as RFC 2046 gives them, any line
end, a boundary left out of the header, encoded runs inside plain text, a body that is only
Base64), plus parts that cannot be decoded. Made at run time with Python's email package and
binascii, so no fixture holds the test file.

usage: mail_corpus.py FOLDER TESTFILE
"""
import base64
import binascii
import email.generator
import email.message
import email.policy
import io
import os
import sys

# The BinHex writer of the archive corpus, whose folder this script shares.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from container_corpus import binhex_text  # noqa: E402

HEAD = "From: sender@example.org\r\nTo: user@example.org\r\nSubject: corpus\r\nMIME-Version: 1.0\r\n"


def b64_lines(data):
    text = base64.b64encode(data).decode("ascii")
    return [text[i:i + 76] for i in range(0, len(text), 76)]


def attachment_part(data, name="eicar.com"):
    return ("Content-Type: application/octet-stream; name=\"%s\"\r\n"
            "Content-Disposition: attachment; filename=\"%s\"\r\n"
            "Content-Transfer-Encoding: base64\r\n\r\n" % (name, name)) + "\r\n".join(b64_lines(data)) + "\r\n"


def uu_lines(data, name="eicar.com"):
    lines = ["begin 644 " + name]
    for at in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[at:at + 45]).decode("ascii").rstrip("\n"))
    return lines + ["`", "end"]


def crlf(lines):
    return "\r\n".join(lines) + "\r\n"


def multipart(boundary, parts, preamble="", epilogue="", close=None, header_boundary=True):
    """A multipart/mixed message; parts are whole part texts (headers, blank line, body)."""
    param = "; boundary=\"%s\"" % boundary if header_boundary else ""
    out = HEAD + "Content-Type: multipart/mixed%s\r\n\r\n" % param + preamble
    for part in parts:
        out += "--%s\r\n%s" % (boundary, part)
    out += (close if close is not None else "--%s--\r\n" % boundary) + epilogue
    return out


def text_part(text, subtype="plain"):
    return "Content-Type: text/%s; charset=us-ascii\r\n\r\n%s" % (subtype, text)


def email_attachment(data):
    """The reference form, written by Python's email package."""
    m = email.message.EmailMessage()
    m["From"] = "sender@example.org"
    m["To"] = "user@example.org"
    m["Subject"] = "corpus"
    m.set_content("see the attachment\n")
    m.add_attachment(data, maintype="application", subtype="octet-stream", filename="eicar.com")
    out = io.BytesIO()
    email.generator.BytesGenerator(out, policy=email.policy.SMTP).flatten(m)
    return out.getvalue().decode("ascii")


def line_ends(text, eol):
    return text.replace("\r\n", "\n").replace("\n", eol)


def mixed_line_ends(text):
    lines = text.replace("\r\n", "\n").split("\n")
    ends = ["\r\n", "\n", "\r"]
    return "".join(line + ends[i % 3] for i, line in enumerate(lines[:-1])) + lines[-1]


def forms(data):
    attach = attachment_part(data)
    reference = email_attachment(data)
    return {
        # A line that only starts with the boundary is text: the delimiter after it is real.
        "boundary-prefix.eml": multipart("frontier", [text_part("a line that is no delimiter:\r\n--frontier--x\r\n"
                                                                "--frontierless\r\n"), attach]),
        # A nested multipart whose boundary starts with the outer one's.
        "nested-prefix.eml": multipart("frontier", [
            "Content-Type: multipart/mixed; boundary=\"frontier-inner\"\r\n\r\n"
            "--frontier-inner\r\n" + text_part("inner text\r\n") + "--frontier-inner\r\n" + attach
            + "--frontier-inner--\r\n"]),
        "cr-only.eml": line_ends(reference, "\r"),
        "lf-only.eml": line_ends(reference, "\n"),
        "mixed-eol.eml": mixed_line_ends(reference),
        "no-boundary-parameter.eml": multipart("guess-me", [text_part("hello\r\n"), attach], header_boundary=False),
        "binhex-in-text.eml": HEAD + "Content-Type: text/plain\r\n\r\nthe file follows\r\n\r\n"
                               + binhex_text(b"eicar.com", data),
        "uuencode-in-epilogue.eml": multipart("frontier", [text_part("hello\r\n")],
                                              epilogue="\r\n" + crlf(uu_lines(data))),
        "uuencode-in-preamble.eml": multipart("frontier", [text_part("hello\r\n")],
                                              preamble=crlf(uu_lines(data)) + "\r\n"),
        "begin-base64-in-text.eml": HEAD + "Content-Type: text/plain\r\n\r\nthe file follows\r\n"
                                     + crlf(["begin-base64 644 eicar.com"] + b64_lines(data) + ["===="]),
        # Delimiters followed by white space, which RFC 2046 allows: the part after an inner
        # close delimiter so written belongs to the outer multipart.
        "delimiter-whitespace.eml": multipart("frontier", [text_part("hello\r\n")], close="").rstrip("\r\n")
                                    .replace("--frontier\r\n", "--frontier \t\r\n") + "\r\n--frontier \t\r\n"
                                    + attach + "--frontier-- \t\r\n",
        "close-delimiter-whitespace.eml": multipart("frontier", [
            "Content-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n--inner\r\n" + text_part("hi\r\n")
            + "--inner-- \t\r\n", attach]),
        "uuencode-in-html-pre.eml": HEAD + "Content-Type: text/html\r\n\r\n<html><body><p>file:</p>\r\n<pre>"
                                    + crlf(uu_lines(data)) + "</pre></body></html>\r\n",
        "base64-only.b64": crlf(b64_lines(data)),
        # Many small runs in one text, the test file's last: each run is read on its own.
        "many-runs.eml": HEAD + "Content-Type: text/plain\r\n\r\n"
                         + "".join(crlf(uu_lines(b"clean file %d\n" % i, "clean%d.txt" % i)) for i in range(3000))
                         + crlf(uu_lines(data)),
    }


# A run that cannot be decoded, reported as not analysed under the name its begin line gives, and
# one cut before its "end" line, which is still read.
def undecodable(data):
    foreign = uu_lines(data)
    # Letters outside uuencode's range stand where the last data line's characters were.
    foreign[-3] = foreign[-3][:10] + "abcdefgh" + foreign[-3][18:]
    return {
        "uuencode-foreign.eml": HEAD + "Content-Type: text/plain\r\n\r\n" + crlf(foreign),
        "uuencode-cut.eml": HEAD + "Content-Type: text/plain\r\n\r\n" + crlf(uu_lines(data)[:-1]),
    }


def main():
    folder, test_file = sys.argv[1], sys.argv[2]
    with open(test_file, "rb") as f:
        data = f.read()
    for name, text in list(forms(data).items()) + list(undecodable(data).items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(text.encode("ascii"))


if __name__ == "__main__":
    main()
