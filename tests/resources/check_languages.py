#!/usr/bin/env python3
"""The desktop entry and the AppStream metadata are written the same way round: every text
untranslated in English, each with its Slovenian translation, and no other language; so a user of
a third language sees English in the menu and in the software centre alike, and a Slovenian user
Slovenian in both. The metadata also names the program's language, its contact page and every
release of the changelog with that entry's items as its notes.

  check_languages.py <desktop file> <metainfo.xml> <docs/changelog>
"""

import re
import sys
import xml.etree.ElementTree as ET

from checks import check, report

XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
# Letters that Slovenian writes and English does not: an untranslated text holding one is
# Slovenian, a translation holding none (and long enough to tell) is suspect.
SLOVENIAN = re.compile("[čšžČŠŽ]")
ENGLISH_WORDS = re.compile(r"\b(the|and|of|as|its|you|characters?|counter|count|lines?|text|one|multi)\b", re.IGNORECASE)


def check_desktop(path):
    plain, translated = {}, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            match = re.match(r"^([A-Za-z]+)(\[([^\]]+)\])?=(.*)$", line.rstrip("\n"))
            if not match:
                continue
            key, locale, value = match[1], match[3], match[4]
            if locale is None:
                plain[key] = value
            else:
                translated.setdefault(key, {})[locale] = value
    for key, translations in translated.items():
        check(set(translations) == {"sl"}, f"desktop entry: {key} is translated to {sorted(translations)}, not sl")
        check(key in plain, f"desktop entry: {key}[sl] has no untranslated {key}")
        check(not SLOVENIAN.search(plain.get(key, "")) and ENGLISH_WORDS.search(plain.get(key, "")),
              f"desktop entry: the untranslated {key} is not English: {plain.get(key)!r}")
    for key in ("GenericName", "Comment", "Keywords"):
        check(key in translated, f"desktop entry: {key} has no Slovenian translation")
    print(f"desktop entry: {', '.join(sorted(translated))} in English with [sl]")


def check_metainfo(path, changelog):
    root = ET.parse(path).getroot()
    count = 0
    for parent in [root, root.find("description")] + list(root.iter("screenshot")):
        for tag in ("summary", "p", "caption"):
            items = parent.findall(tag)
            plain = [e for e in items if XML_LANG not in e.attrib]
            langs = {e.get(XML_LANG) for e in items if XML_LANG in e.attrib}
            if not items:
                continue
            check(langs == {"sl"}, f"metainfo: <{tag}> translated to {sorted(l for l in langs if l)}, not sl")
            check(len(plain) == len(items) - len(plain),
                  f"metainfo: {len(plain)} untranslated <{tag}> but {len(items) - len(plain)} translations")
            for element in plain:
                text = " ".join(element.text.split())
                check(not SLOVENIAN.search(text) and ENGLISH_WORDS.search(text),
                      f"metainfo: the untranslated <{tag}> is not English: {text!r}")
            count += len(items)
    check([l.text for l in root.iter("lang")] == ["sl"], "metainfo: <languages> does not name sl alone")
    check((root.findtext("url[@type='contact']") or "").startswith("https://"),
          "metainfo: no contact page")
    with open(changelog, encoding="utf-8") as f:
        entries = re.findall(r"^znakovnik \(([^)]+)\).*?\n(.*?)^ -- ", f.read(), re.MULTILINE | re.DOTALL)
    releases = {r.get("version"): [" ".join(li.text.split()) for li in r.iter("li")]
                for r in root.iter("release")}
    check(list(releases) == [v for v, _ in entries],
          f"metainfo: releases {list(releases)}, the changelog's {[v for v, _ in entries]}")
    for version, body in entries:
        items = [" ".join(i.split()) for i in re.split(r"^  \* ", body, flags=re.MULTILINE)[1:]]
        check(releases.get(version) == items,
              f"metainfo: the notes of {version} are {releases.get(version)}, the changelog's {items}")
    print(f"metainfo: {count} texts in English with xml:lang=\"sl\"; {len(releases)} releases with their notes")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    check_desktop(sys.argv[1])
    check_metainfo(sys.argv[2], sys.argv[3])
    return report("desktop entry and metadata in English with Slovenian translations")


if __name__ == "__main__":
    sys.exit(main())
