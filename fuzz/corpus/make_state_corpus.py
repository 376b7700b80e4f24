#!/usr/bin/env python3
"""Writes the hand-made seed chunks of the state fuzzer into fuzz/corpus/state/.

Each file is one state chunk as hosts hand it back: the wrapper's magic number, a length
field, the XML text and a zero byte, or something that only looks like one.
"""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "state")
DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>'

BANDS = [
    # boost, drive, freq, width, mode, dark
    ("0.0000", "0.2500", "0.8000", "0.6300", "0.0000", "0.0000"),
    ("0.0000", "0.2500", "0.6000", "0.6300", "0.2500", "0.0000"),
    ("0.0000", "0.2500", "0.4000", "0.6300", "0.2500", "0.0000"),
    ("0.0000", "0.2500", "0.2000", "0.6300", "0.5000", "0.0000"),
]
KINDS = ("boost", "drive", "freq", "width", "mode", "dark")
INFO = ('date_modified="2024-03-01T12:00:00Z" daw="Studio/Studio.exe" plugin="Tavrel Veltrane EQ" '
        'pluginversion="242" samplerate="48000" username="someone"')


def parameters(values=BANDS):
    return " ".join(f'{kind}{band + 1}="{value}"'
                    for band, row in enumerate(values) for kind, value in zip(KINDS, row))


def chunk(text, length=None, magic=b"VC2!", trailing=b"\0"):
    data = text.encode("utf-8") if isinstance(text, str) else text
    return magic + struct.pack("<I", len(data) if length is None else length) + data + trailing


def document(attributes, tag="settings", body=None):
    if body is None:
        return f"{DECLARATION} <{tag} {attributes}/>"
    return f"{DECLARATION} <{tag} {attributes}>{body}</{tag}>"


BOOSTED = [("0.7500", "0.9000", row[2], "0.1000", "0.7500", "1.0000") for row in BANDS]

SEEDS = {
    "default": chunk(document(parameters() + " " + INFO)),
    "boosted-all-bands": chunk(document(parameters(BOOSTED) + " " + INFO)),
    "unknown-attributes": chunk(document(parameters() + ' outgain="0.7" Zed="x" zzz="last" ' + INFO)),
    "out-of-range-values": chunk(document('boost1="2" drive1="-1" freq1="text" width1="nan" mode1="1e999" dark1=""')),
    "missing-attributes": chunk(document('drive2="0.5"')),
    "references": chunk(document('boost1="0.5" note="a &amp; b &lt;&gt; &quot;q&quot; &apos; &#65;&#x42;"')),
    "single-quotes-and-blanks": chunk(f"{DECLARATION}\n<settings boost1 = '0.5'\n\tdrive1='0.1' />\n"),
    "children-cdata-comments": chunk(document('boost1="0.3"', body='<a x="1">t<![CDATA[<raw>]]><!-- c --><b/></a>')),
    "tag-in-capitals": chunk(document('boost1="0.9"', tag="Settings")),
    "length-zero": chunk(document('boost1="0.9"'), length=0),
    "length-top-bit": chunk(document('boost1="0.9"'), length=0x80000000 | 27),
    "length-beyond-chunk": chunk(document('boost1="0.9"'), length=100000),
    "cut-after-attribute": chunk(f'{DECLARATION} <settings boost1="0.9"'),
    "eight-bytes": b"VC2!\x10\x00\x00\x00",
    "empty": b"",
    "wrong-magic": chunk(document('boost1="0.9"'), magic=b"VC3!"),
    "unquoted-value": chunk(f"{DECLARATION} <settings boost1=0.9/>"),
    "doctype-entity": chunk(f'{DECLARATION}<!DOCTYPE settings [<!ENTITY e "<a>&e;</a>">]> <settings boost1="0.9">&e;</settings>'),
    "nested-300": chunk(document('boost1="0.9"', body="<a>" * 300 + "</a>" * 300)),
    "zero-inside-text": chunk(f'{DECLARATION}\0 <settings boost1="0.9"/>'),
    "invalid-utf8": chunk(b'<settings boost1="0.4" name="\xff\xfe\xc3"/>'),
}

os.makedirs(HERE, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
