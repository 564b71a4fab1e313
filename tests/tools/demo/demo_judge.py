"""The judge of the demo installation's tests, run with Debian's python3.

  demo_judge.py ROOT TODAY LOGIN

Reads the installation under ROOT with plain SQL and with ezdxf and prints,
as JSON: ezdxf's audit of the drawing, counts, the cases the demo promises
relative to TODAY (YYYY-MM-DD), and every broken rule with a few examples.
"""
import calendar
import datetime
import json
import os
import sqlite3
import sys

import ezdxf
from ezdxf import recover


def parse(text):
    return None if text is None else datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S")


def add_months(moment, months):
    month0 = moment.month - 1 + months
    year, month = moment.year + month0 // 12, month0 % 12 + 1
    day = min(moment.day, calendar.monthrange(year, month)[1])
    return moment.replace(year=year, month=month, day=day)


def next_inspection(length, unit, last):
    """The next inspection after `last`, calendar addition; None without a period."""
    if not length or not unit or last is None:
        return None
    if unit == 1:
        return add_months(last, 12 * length)
    if unit == 2:
        return add_months(last, 3 * length)
    if unit == 3:
        return add_months(last, length)
    if unit == 4:
        return last + datetime.timedelta(weeks=length)
    if unit == 5:
        return last + datetime.timedelta(days=length)
    return None


def main(root, today_text, login):
    today = datetime.datetime.strptime(today_text, "%Y-%m-%d")
    tomorrow = today + datetime.timedelta(days=1)
    broken = {}

    def rule(name, examples):
        broken[name] = list(examples)[:5]

    out = {}
    users = sqlite3.connect(os.path.join(root, "Klvdata", "freetables.db"))
    user_rows = users.execute('select username, bestand from "default"').fetchall()
    mine = [b for u, b in user_rows if u == login]
    out["users"] = len(user_rows)
    rule("one users row for the login", [] if len(mine) == 1 else user_rows)
    project = mine[0] if mine else ""
    rule("project folder is <root>/project",
         [] if os.path.realpath(project) == os.path.realpath(os.path.join(root, "project"))
         else [project])
    container = os.path.join(project, "dbf", "kolvani.dbc")
    db = sqlite3.connect(container)
    q = lambda sql, *args: db.execute(sql, args).fetchall()

    # Configuration.
    (bconfig,) = q("select count(*) from bconfig")[0]
    rule("bconfig has one row", [] if bconfig == 1 else [bconfig])
    felem, soort = q("select felem, soort from bconfig")[0]
    low, high = [int(x) for x in felem.split("code,")[1].split(")")[0].split(",")]
    lists = {c: q(f"select {c} from bconfig")[0][0].split(",")
             for c in ("kdiamlist", "omtreklist", "inventid", "cnaam", "ctype", "aanbev", "conditie")}
    msettings = q("select msettings from init")[0][0]
    presentation = [line.split("=", 1)[1] for line in msettings.split("\r") if line.lower().startswith("layer_p=")]
    feature = q("select kenmerk from groep where so_code between ? and ?", low, high)[0][0].strip()
    tree_layer, tree_block = [x.strip() for x in q("select layer, blockname from kenmerk where nummer = ?", feature)[0]]
    shrub_layer, shrub_block = [x.strip() for x in q(
        "select k.layer, k.blockname from groep g join kenmerk k on g.kenmerk = k.nummer "
        "where g.so_code not between ? and ?", low, high)[0]]
    drawing_folder = os.path.join(project, "tekeningen")
    drawings = os.listdir(drawing_folder)
    maps = {path.lower(): nummer for path, nummer in q("select path, nummer from kaart")}
    rule("one drawing, named in kaart", [] if len(drawings) == 1 and drawings[0].lower() in maps else drawings)
    kaart = maps.get(drawings[0].lower()) if drawings else None
    out["config"] = {"felem": felem, "soort": soort, "presentation": presentation,
                     "tree": [tree_layer, tree_block], "shrub": [shrub_layer, shrub_block],
                     "kaart": kaart, "drawing": drawings[0] if drawings else None}

    # The drawing: ezdxf's recovery and audit, then its symbols.
    path = os.path.join(drawing_folder, drawings[0])
    doc, recovered = recover.readfile(path)
    audit = doc.audit()
    out["audit"] = {
        "errors": [str(e.message) for e in recovered.errors + audit.errors],
        "fixes": [str(e.message) for e in recovered.fixes + audit.fixes],
        "version": doc.dxfversion,
    }
    symbols = {}
    for e in doc.modelspace().query("INSERT"):
        symbols[e.dxf.handle.upper()] = (e.dxf.layer, e.dxf.name)
    out["layers"] = sorted(layer.dxf.name for layer in doc.layers)
    out["blocks"] = sorted(b.name for b in doc.blocks if not b.name.startswith("*"))
    out["entities"] = len(doc.modelspace())

    # Elements of the drawing's map against its symbols.
    elements = q("select handle, code from elem where kaart = ?", kaart)
    rows_by_handle = {}
    for handle, code in elements:
        rows_by_handle.setdefault(handle.strip().upper(), []).append(code)
    rule("handle given twice on the map", [h for h, c in rows_by_handle.items() if len(c) > 1])
    rule("element without a symbol", [h for h in rows_by_handle if h not in symbols])
    rule("symbol without an element", [h for h in symbols if h not in rows_by_handle])
    rule("tree that is no tree symbol",
         [h for h, c in rows_by_handle.items() if low <= c[0] <= high and symbols.get(h) != (tree_layer, tree_block)])
    rule("shrub that is no shrub symbol",
         [h for h, c in rows_by_handle.items() if not low <= c[0] <= high and symbols.get(h) != (shrub_layer, shrub_block)])
    other = q("select handle from elem where kaart <> ?", kaart)
    out["other_map_handles_on_this_map"] = sum(1 for (h,) in other if h.strip().upper() in symbols)

    # Rows of bomen and the elements' current columns.
    rule("volgnr given twice", q("select volgnr from elem group by volgnr having count(*) > 1"))
    rule("row of an unknown tree", q("select code from bomen where code not in (select volgnr from elem)"))
    rule("two rows at one moment", q("select code, datum from bomen group by code, datum having count(*) > 1"))
    rule("row in the future", q("select code, datum from bomen where datum >= ?", tomorrow.strftime("%Y-%m-%d")))
    rule("row of another type", q("select code, type from bomen where type not in ('C', 'M')"))
    rule("inspector not in cnaam", [r for r in q("select controleur from bomen") if r[0] not in lists["cnaam"]])
    rule("organisation not in ctype", [r for r in q("select ctype from bomen") if r[0] not in lists["ctype"]])
    rule("condition not in conditie", [r for r in q("select conditie from bomen") if r[0] not in lists["conditie"]])
    rule("recommendation of an inspection not in aanbev",
         [r for r in q("select aanbev from bomen where type = 'C'") if r[0] not in lists["aanbev"]])
    rule("measure with inspection texts", q("select code, datum from bomen where type = 'M' and (aanbev <> '' or oorzaak <> '' or maatr = '')"))
    rule("inspection with a measure text", q("select code, datum from bomen where type = 'C' and maatr <> ''"))
    rule("urgency outside the list", q("select code, urgentie from bomen where urgentie not between 1 and (select count(*) from urgentie)"))
    defects = [c[1] for c in q("pragma table_info(bomen)") if c[1][:2] in ("ck", "cs", "cw") and "txt" not in c[1]]
    rule("defect box not 0, 1 or 2", q("select code from bomen where " + " or ".join(f"{d} not in (0, 1, 2)" for d in defects)))
    rule("NULL text in bomen", q("select code from bomen where " + " or ".join(
        f"{c[1]} is null" for c in q("pragma table_info(bomen)") if c[2].upper().startswith("CHAR"))))

    history = {}
    for code, datum, kind, conditie, urgentie, gevaar, risico in q(
            "select code, datum, type, conditie, urgentie, gevaar, risico from bomen"):
        history.setdefault(code, []).append((parse(datum), kind, conditie, urgentie, gevaar, risico))
    wrong_state, cases = [], {}
    count = lambda name: cases.__setitem__(name, cases.get(name, 0) + 1)
    species = {n.strip() for (n,) in q(f'select nummer from "{soort}"')}
    districts = {n: [] for (n,) in q("select nummer from wijk")}
    for nummer, wijk in q("select nummer, wijk from objec"):
        districts[wijk].append(nummer)
    wrong_inventory = []
    for (volgnr, code, kaart_of, wijk, objec, kind_of, jaar, length, unit, kdiam, omtrek, inventid,
         lastcontr, lastmaatr, laststatus, conditie, urgentie, gevaar, risico) in q(
            f'select volgnr, code, kaart, wijk, objec, "{soort}", jaar, cycle_length, cycle_unit, kdiameter, '
            "b_omtrek, inventid, lastcontr, lastmaatr, laststatus, conditie, urgentie, gevaar, risico from elem"):
        rows = sorted(history.get(volgnr, []))
        tree = low <= code <= high
        last = rows[-1] if rows else None
        expected = (
            max((r[0] for r in rows if r[1] == "C"), default=None),
            max((r[0] for r in rows if r[1] == "M"), default=None),
            last[0] if last else None,
            last[2] if last else "",
            last[3] if last else 0, last[4] if last else 0, last[5] if last else 0)
        actual = (parse(lastcontr), parse(lastmaatr), parse(laststatus), conditie, urgentie, gevaar, risico)
        if expected != actual:
            wrong_state.append([volgnr, str(expected), str(actual)])
        if rows and rows[0][1] != "C":
            wrong_state.append([volgnr, "first row is no inspection"])
        if (kind_of not in species or wijk not in districts
                or (objec not in districts[wijk] if districts[wijk] else objec != 0)
                or (tree and (kdiam not in lists["kdiamlist"] or omtrek not in lists["omtreklist"]
                              or inventid not in lists["inventid"]))
                or not 1900 <= jaar < today.year):
            wrong_inventory.append(volgnr)
        if kaart_of != kaart:
            count("other map")
            continue
        if not tree:
            count("shrub")
            continue
        count("tree")
        if not rows:
            count("never inspected")
            continue
        count(f"period in unit {unit}")
        if not length:
            count("length 0")
        if not unit:
            count("unit 0")
        if parse(lastcontr).date() == today.date():
            count("inspected today")
        if lastmaatr and parse(lastmaatr).date() == today.date():
            count("measure today")
        if last[1] == "M" and parse(laststatus).date() < today.date():
            count("latest row an earlier measure")
        if urgentie > 1:
            count(f"urgency {urgentie}")
        due = next_inspection(length, unit, parse(lastcontr))
        if due is None:
            continue
        if today <= due < tomorrow:
            count("due today")
        if due.year == today.year:
            count(f"due this year, unit {unit}")
            count(f"due in month {due.month}")
        if today.year < due.year <= today.year + 4:
            count(f"due in year +{due.year - today.year}")
        if due.year < today.year:
            count("overdue from an earlier year")
    rule("element columns differ from its rows", wrong_state)
    rule("inventory outside the lists", wrong_inventory)
    out["cases"] = cases
    out["rows"] = {kind: n for kind, n in q("select type, count(*) from bomen group by type")}
    out["districts without neighbourhoods"] = sorted(n for n, b in districts.items() if not b)
    out["species with an apostrophe"] = q(f"""select count(*) from "{soort}" where omschrijf like '%''%'""")[0][0]
    out["broken"] = broken
    print(json.dumps(out))


if __name__ == "__main__":
    main(*sys.argv[1:])
