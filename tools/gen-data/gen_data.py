#!/usr/bin/env python3
"""Regenerates the reference tables data/country.txt and data/providers.txt.

Sources (Debian packages): iso-codes (country names), libphonenumber (calling code of each
region, read through the small C++ helper calling_codes.cpp) and mobile-broadband-provider-info
(MCC+MNC of every GSM network). The tables are written as the table files hold them: Windows-1250
text, CR LF line ends. The build scrambles them into the shipped .dat files.

With --check-demo it also reports, for the hand-written demo access numbers, whether the
phone-number library knows each one as an allocated number.

Run by hand, from anywhere:  tools/gen-data/gen_data.py [--out DIR] [--check-demo]
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unicodedata
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

ISO_3166 = "/usr/share/iso-codes/json/iso_3166-1.json"
PROVIDERS_XML = "/usr/share/mobile-broadband-provider-info/serviceproviders.xml"

NAME_WIDTH = 31  # widest country name a table line may hold
CODE_PAGE = "cp1250"

# Regions the phone-number library knows but ISO 3166-1 does not list. They get ids from the
# range ISO leaves to users (900-999), fixed here so that they never change.
EXTRA_REGIONS = {
    "AC": (901, "Ascension Island"),
    "TA": (902, "Tristan da Cunha"),
    "XK": (903, "Kosovo"),
}

# Names wider than a table field, shortened by hand (the cut rule would lose their sense).
SHORT_NAMES = {
    "BQ": "Bonaire, Sint Eustatius, Saba",
    "CD": "Congo, Democratic Republic of",
    "SH": "Saint Helena",  # Ascension and Tristan da Cunha have their own rows
    "VC": "Saint Vincent & the Grenadines",
}

# Dialing codes whose demo numbers come from ranges the regulator reserves for drama; the demo
# numbers of every other country must be ones the numbering metadata does not allocate.
DRAMA_RANGE_CODES = {1, 33, 44, 49, 61}


def build_helper(workdir):
    """Compiles calling_codes.cpp; returns the program's path."""
    cxx = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++")
    if not cxx:
        sys.exit("gen_data: no C++ compiler found (set CXX)")
    exe = os.path.join(workdir, "calling_codes")
    subprocess.run([cxx, "-std=c++17", "-O1", "-o", exe,
                    os.path.join(HERE, "calling_codes.cpp"), "-lphonenumber"], check=True)
    return exe


def calling_codes(helper):
    """Region (ISO alpha-2) -> country calling code."""
    out = subprocess.run([helper], check=True, capture_output=True, text=True).stdout
    codes = {}
    for line in out.splitlines():
        region, code = line.split()
        codes[region] = int(code)
    return codes


def fit_code_page(name):
    """The name in characters Windows-1250 can hold: others lose their accents, or go."""
    out = []
    for ch in name:
        try:
            ch.encode(CODE_PAGE)
            out.append(ch)
            continue
        except UnicodeEncodeError:
            pass
        for part in unicodedata.normalize("NFKD", ch):
            try:
                if not unicodedata.combining(part):
                    part.encode(CODE_PAGE)
                    out.append(part)
            except UnicodeEncodeError:
                pass
    return "".join(out)


def fit_width(name):
    """Cuts a name to the field width at a word boundary, without trailing punctuation."""
    if len(name) <= NAME_WIDTH:
        return name
    cut = name[:NAME_WIDTH + 1].rsplit(" ", 1)[0]
    return cut.rstrip(" ,;-&") or name[:NAME_WIDTH]


def table_name(region, name):
    name = SHORT_NAMES.get(region, name)
    name = fit_width(fit_code_page(name)).replace(";", ",")
    assert name and len(name) <= NAME_WIDTH and "\r" not in name and "\n" not in name, name
    return name


def sort_key(name):
    plain = unicodedata.normalize("NFKD", name)
    return "".join(c for c in plain if not unicodedata.combining(c)).casefold()


def country_rows(codes):
    with open(ISO_3166, encoding="utf-8") as f:
        entries = json.load(f)["3166-1"]
    rows = []
    id_of = {}
    for e in entries:
        region = e["alpha_2"]
        if region not in codes:
            continue  # territories without a calling code of their own
        name = e.get("common_name", e["name"])
        rows.append((int(e["numeric"]), table_name(region, name), codes[region]))
        id_of[region] = int(e["numeric"])
    for region, (cid, name) in EXTRA_REGIONS.items():
        if region in codes and region not in id_of:
            rows.append((cid, table_name(region, name), codes[region]))
            id_of[region] = cid
    ids = [r[0] for r in rows]
    assert len(ids) == len(set(ids)), "country ids must be unique"
    rows.sort(key=lambda r: sort_key(r[1]))
    return rows, id_of


def network_rows(codes, id_of):
    """(operator code, dialing code, country id) of every GSM network, MCC then MNC as one
    number. The country id is that of country.txt for the country the network is listed under,
    which tells apart the countries that share a dialing code (a network of Guernsey and one of
    the United Kingdom both have +44)."""
    root = ET.parse(PROVIDERS_XML).getroot()
    found = {}
    for country in root.iter("country"):
        region = country.get("code", "").upper()
        dialing = codes.get(region)
        if dialing is None or region not in id_of:
            print(f"gen_data: no calling code for networks of '{region}', skipped",
                  file=sys.stderr)
            continue
        for net in country.iter("network-id"):
            mcc, mnc = net.get("mcc", ""), net.get("mnc", "")
            if not (mcc.isdigit() and mnc.isdigit()):
                continue
            operator = int(mcc + mnc)  # the MNC keeps its length: "310" "010" -> 310010
            cid = id_of[region]
            if operator not in found:
                found[operator] = (dialing, cid)
                continue
            first, first_cid = found[operator]
            if first != dialing:
                print(f"gen_data: network {operator} listed for +{first} and +{dialing}; "
                      f"keeping the first", file=sys.stderr)
            elif first_cid not in (cid, None):
                # Several countries (Guernsey, Jersey): the network names none of them.
                found[operator] = (first, None)
    return [(op, dialing, cid) for op, (dialing, cid) in sorted(found.items())]


def write_table(path, lines):
    text = "".join(line + "\r\n" for line in lines)
    data = text.encode(CODE_PAGE)
    assert len(data) < 65536, f"{path}: {len(data)} bytes, a table file holds at most 65535"
    with open(path, "wb") as f:
        f.write(data)
    print(f"gen_data: wrote {path} ({len(lines)} rows, {len(data)} bytes)")


def demo_access_numbers(data_dir):
    """(file, dialing code, number) of every hand-written access-number line."""
    stems = []
    with open(os.path.join(data_dir, "manufacturers.txt"), encoding=CODE_PAGE, newline="") as f:
        for line in f.read().split("\r\n"):
            if line:
                stems.append(line.split(";")[1])
    for stem in stems:
        path = os.path.join(data_dir, stem + ".txt")
        with open(path, encoding=CODE_PAGE, newline="") as f:
            for line in f.read().split("\r\n"):
                if line:
                    code, number = line.split(";")[:2]
                    yield stem + ".txt", int(code), number


def check_demo(helper, codes, data_dir):
    region_of = {}
    for region, code in sorted(codes.items()):
        region_of.setdefault(code, region)
    region_of[1] = "US"
    problems = 0
    for file, code, number in demo_access_numbers(data_dir):
        out = subprocess.run([helper, "--check", region_of[code], number], check=True,
                             capture_output=True, text=True).stdout.split()
        verdict = out[-1]
        note = ""
        if code not in DRAMA_RANGE_CODES and verdict == "valid":
            note = "  <- allocated: choose a number from an unallocated block"
            problems += 1
        print(f"{file}\t+{code}\t{number}\t{verdict}{note}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(REPO, "data"),
                        help="directory of the plain-text tables (default: the repo's data/)")
    parser.add_argument("--check-demo", action="store_true",
                        help="also report the demo access numbers against the numbering metadata")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        helper = build_helper(work)
        codes = calling_codes(helper)
        countries, id_of = country_rows(codes)
        write_table(os.path.join(args.out, "country.txt"),
                    [f"{cid};{name};{code}" for cid, name, code in countries])
        networks = network_rows(codes, id_of)
        write_table(os.path.join(args.out, "providers.txt"),
                    [f"{op};{code};{cid or ''}" for op, code, cid in networks])
        if args.check_demo:
            if check_demo(helper, codes, args.out):
                sys.exit("gen_data: some demo access numbers are allocated numbers")


if __name__ == "__main__":
    main()
