"""Judges a list of presented trees against the drawing (ezdxf) and the
container (plain SQL): the same trees as the copies, the values the
container holds. Prints JSON: the problems found and what was read."""
import csv
import datetime
import io
import json
import sqlite3
import sys
from collections import Counter

import ezdxf

HEADERS = ["Kaart", "Handle", "Boomnummer", "Wijk", "Buurt", "Locatie", "Soort",
           "Plantjaar", "Status", "Urgentie", "Laatste controle", "Laatste maatregel",
           "Volgende controle", "Controleur", "Organisatie"]


def read_csv(path, locale):
    data = open(path, "rb").read()
    problems = []
    if not data.startswith(b"\xef\xbb\xbf"):
        problems.append("the CSV has no byte-order mark")
    text = data.decode("utf-8-sig")
    delimiter = ";" if locale == "nl-NL" else ","
    rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter))
    header, body = rows[0], rows[1:]

    def date(value):
        if not value:
            return None
        if locale == "nl-NL":
            d, m, y = value.split("-")
        else:
            m, d, y = value.split("/")
        return datetime.date(int(y), int(m), int(d))

    def number(value):
        return float(value.replace(",", ".")) if value else None

    out = []
    for row in body:
        cells = dict(zip(header, row))
        for key in ("Boomnummer", "Plantjaar"):
            cells[key] = number(cells[key])
        for key in ("Laatste controle", "Laatste maatregel", "Volgende controle"):
            cells[key] = date(cells[key])
        out.append(cells)
    return header, out, {"sheets": ["csv"]}, problems


def read_xlsx(path):
    import openpyxl
    book = openpyxl.load_workbook(path)
    problems = []
    sheets = book.sheetnames
    info = {"sheets": sheets, "per_sheet": {}}

    def rows_of(sheet):
        values = list(sheet.iter_rows(values_only=True))
        return list(values[0]), values[1:]

    first = book["Alle bomen"] if "Alle bomen" in sheets else None
    if first is None or sheets[0] != "Alle bomen":
        problems.append("the first sheet is not 'Alle bomen': %s" % sheets)
        return [], [], info, problems
    for sheet in book.worksheets:
        if sheet.freeze_panes != "A2":
            problems.append("%s: header row not frozen (%s)" % (sheet.title, sheet.freeze_panes))
        if not sheet.auto_filter.ref:
            problems.append("%s: no autofilter" % sheet.title)
        info["per_sheet"][sheet.title] = sheet.max_row - 1
    header, body = rows_of(first)
    out = []
    for row in body:
        cells = dict(zip(header, row))
        for key in ("Laatste controle", "Laatste maatregel", "Volgende controle"):
            value = cells[key]
            if value is not None:
                if not isinstance(value, datetime.datetime):
                    problems.append("%s is no date: %r" % (key, value))
                else:
                    cells[key] = value.date()
        for key in ("Locatie", "Soort", "Wijk", "Buurt", "Controleur", "Organisatie", "Urgentie"):
            if cells[key] is None:
                cells[key] = ""
        out.append(cells)
    # One sheet per inspector, together the whole list.
    per_inspector = Counter(c["Controleur"] or "Zonder controleur" for c in out)
    if sorted(info["per_sheet"][s] for s in sheets[1:]) != sorted(per_inspector.values()):
        problems.append("the inspector sheets do not split the list: %s vs %s"
                        % (info["per_sheet"], dict(per_inspector)))
    for sheet in book.worksheets[1:]:
        h, rows = rows_of(sheet)
        names = {r[h.index("Controleur")] or "" for r in rows}
        if len(names) != 1:
            problems.append("%s holds more than one inspector: %s" % (sheet.title, names))
    return header, out, info, problems


def main():
    listfile, locale, drawing, container, layer = sys.argv[1:6]
    if listfile.endswith(".csv"):
        header, rows, info, problems = read_csv(listfile, locale)
    else:
        header, rows, info, problems = read_xlsx(listfile)
    if header and list(header) != HEADERS:
        problems.append("headers %s" % header)

    doc = ezdxf.readfile(drawing)
    msp = doc.modelspace()
    point = lambda e: (round(e.dxf.insert.x, 6), round(e.dxf.insert.y, 6))
    copies = Counter(point(e) for e in msp.query("INSERT") if e.dxf.layer == layer)
    listed = Counter()
    for r in rows:
        entity = doc.entitydb.get(r["Handle"])
        if entity is None:
            problems.append("handle %s is not in the drawing" % r["Handle"])
        else:
            listed[point(entity)] += 1
    if copies != listed:
        problems.append("%d copies in the drawing, %d trees listed, %d places differ"
                        % (sum(copies.values()), len(rows), len((copies - listed) + (listed - copies))))

    db = sqlite3.connect(container)
    species = dict(db.execute("select trim(nummer), trim(omschrijf) from boomsoort"))
    wijken = dict(db.execute("select nummer, trim(roepnaam) from wijk"))
    buurten = dict(db.execute("select nummer, trim(roepnaam) from objec"))

    def day(text):
        return datetime.date.fromisoformat(text[:10]) if text else None

    for r in rows:
        e = db.execute(
            "select volgnr, locatieoms, boomsoort, jaar, wijk, objec, lastcontr, lastmaatr, kaart "
            "from elem where trim(handle) = ? and kaart = ?",
            (r["Handle"], r["Kaart"])).fetchone()
        if e is None:
            problems.append("no element %s" % r["Handle"])
            continue
        volgnr, locatie, soort, jaar, wijk, objec, lastcontr, lastmaatr, kaart = e
        inspector = db.execute(
            "select trim(controleur), trim(ctype) from bomen where code = ? and datum = ? "
            "and type = 'C'", (volgnr, lastcontr)).fetchone() or ("", "")
        expected = {
            "Boomnummer": float(volgnr),
            "Locatie": (locatie or "").strip(" "),
            "Soort": species.get((soort or "").strip(" "), (soort or "").strip(" ")),
            "Plantjaar": float(jaar) if jaar is not None else None,
            "Wijk": wijken.get(wijk, ""),
            "Buurt": buurten.get(objec, ""),
            "Laatste controle": day(lastcontr),
            "Laatste maatregel": day(lastmaatr),
            "Controleur": inspector[0],
            "Organisatie": inspector[1],
        }
        for key, value in expected.items():
            got = r[key]
            if key in ("Boomnummer", "Plantjaar") and got is not None:
                got = float(got)
            if got != value:
                problems.append("%s %s: %r, the container holds %r" % (r["Handle"], key, got, value))
    print(json.dumps({"problems": problems[:20], "rows": len(rows), "copies": sum(copies.values()),
                      "info": info,
                      "statuses": sorted(Counter(r["Status"] for r in rows).items())},
                     default=str))


main()
