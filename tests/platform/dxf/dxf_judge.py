"""The independent judge of the DXF adapter's tests, run with Debian's python3.

  dxf_judge.py make PATH VERSION   writes a drawing (R12 or R2018) and prints,
                                   as JSON, the handles the tests work with
  dxf_judge.py dxflib PATH         moves the layer and colour of each model-space
                                   entity behind its own subclass marker, as
                                   dxflib (QCAD, older LibreCAD) writes them
  dxf_judge.py dump PATH           audits a drawing and prints, as JSON, what
                                   ezdxf reads, plus a raw scan of the tags for
                                   what ezdxf does not check
"""
import json
import sys

import ezdxf


def make(path, version):
    doc = ezdxf.new(version)
    modern = version != "R12"
    doc.layers.add("Bomen", color=3)
    doc.layers.add("gr_present", color=5)
    frozen = doc.layers.add("Archief", color=8)
    frozen.lock()
    frozen.freeze()
    doc.layers.add("Verborgen", color=2).off()
    doc.layers.add("Other")
    doc.appids.new("ARVTEST")

    boom = doc.blocks.new("BOOM")
    boom.add_circle((0, 0), 1.5)
    boom.add_attdef("NR", (0, 0), dxfattribs={"height": 0.5})
    legend = doc.blocks.new("LEGENDA")
    legend.add_line((0, 0), (4, 0), dxfattribs={"layer": "gr_present"})

    msp = doc.modelspace()
    out = {"trees": [], "points": [], "present": [], "kept": []}
    for i, (x, y) in enumerate([(5612345.987654321, 443210.125), (10.5, -3.25), (0.1, 0.2)]):
        tree = msp.add_blockref("BOOM", (x, y), dxfattribs={"layer": "Bomen"})
        if i == 1:
            tree.dxf.xscale = tree.dxf.yscale = 2
            tree.dxf.rotation = 45
        tree.add_attrib("NR", str(100 + i), (x, y))
        out["trees"].append(tree.dxf.handle)
        out["points"].append([x, y])

    old_copy = msp.add_blockref("BOOM", (1, 1), dxfattribs={"layer": "gr_present", "color": 1})
    old_copy.add_attrib("NR", "oud", (1, 1))
    out["present"].append(old_copy.dxf.handle)
    marked = msp.add_line((0, 0), (9, 9), dxfattribs={"layer": "gr_present"})
    marked.set_xdata("ARVTEST", [(1000, "weg"), (1040, 2.5)])
    out["present"].append(marked.dxf.handle)
    kept_line = msp.add_line((1, 2), (3, 4), dxfattribs={"layer": "0"})
    kept_line.set_xdata("ARVTEST", [(1000, "blijft"), (1070, 7)])
    out["kept"].append(kept_line.dxf.handle)
    if modern:
        poly = msp.add_lwpolyline([(0, 0), (1, 0), (1, 1)], dxfattribs={"layer": "Other"})
        xdict = marked.new_extension_dict()
        xdict.add_xrecord("ARV_DATA")
        group = doc.groups.new("PAAR")
        group.extend([marked, kept_line])
        msp.set_redraw_order({marked.dxf.handle: "A0", kept_line.dxf.handle: "A1"})
        # A kept entity that reacts to the erased one, as a dimension would.
        kept_line.append_reactor_handle(marked.dxf.handle)
        present_poly = msp.add_polyline2d([(0, 0), (2, 0), (2, 2)], dxfattribs={"layer": "gr_present"})
        out["present"].append(present_poly.dxf.handle)
    else:
        poly = msp.add_polyline2d([(0, 0), (1, 0), (1, 1)], dxfattribs={"layer": "Other"})
        present_poly = msp.add_polyline2d([(0, 0), (2, 0), (2, 2)], dxfattribs={"layer": "gr_present"})
        out["present"].append(present_poly.dxf.handle)
    out["kept"].append(poly.dxf.handle)
    text = msp.add_text("Noord 12", dxfattribs={"layer": "Other", "height": 2.5})
    out["kept"].append(text.dxf.handle)
    paper = doc.layout("Layout1").add_line((0, 0), (1, 0), dxfattribs={"layer": "gr_present"})
    out["paper"] = paper.dxf.handle
    doc.header["$CLAYER"] = "Bomen"
    doc.saveas(path)
    print(json.dumps(out))


def read_tags(path):
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [(lines[i], lines[i + 1]) for i in range(0, len(lines) - 1, 2)]


def dxflib(path):
    tags = read_tags(path)
    out, i, section = [], 0, None
    while i < len(tags):
        code, value = tags[i]
        if code.strip() != "0":
            out.append(tags[i])
            i += 1
            continue
        j = i + 1
        while j < len(tags) and tags[j][0].strip() != "0":
            j += 1
        record = tags[i:j]
        if value.strip() == "SECTION":
            section = record[1][1].strip()
        markers = [k for k, (c, v) in enumerate(record) if c.strip() == "100"]
        if section == "ENTITIES" and len(markers) >= 2 and record[markers[0]][1] == "AcDbEntity":
            moved = [k for k in range(markers[0], markers[1]) if record[k][0].strip() in ("8", "62")]
            common = [record[k] for k in moved]
            rest = [t for k, t in enumerate(record) if k not in moved]
            at = markers[1] - len(moved) + 1
            record = rest[:at] + common + rest[at:]
        out.extend(record)
        i = j
    with open(path, "wb") as f:
        f.write("".join(c + "\n" + v + "\n" for c, v in out).encode("latin-1"))


def describe(entity, r12):
    described = {key: repr(value) for key, value in entity.dxfattribs().items()}
    if r12:
        # An R12 file has no owners, materials or plot styles; ezdxf makes
        # them up anew at every load.
        for made_up in ("owner", "material_handle", "plotstyle_handle"):
            described.pop(made_up, None)
    described["_type"] = entity.dxftype()
    if entity.dxftype() == "INSERT":
        described["_attribs"] = [[a.dxf.handle, a.dxf.tag, a.dxf.text] for a in entity.attribs]
    if entity.dxftype() == "GROUP":
        # ezdxf 0.18 gathers a group's handles in a set while loading, so
        # their order differs from one run to the next.
        described["_members"] = sorted(entity.handles())
    if entity.dxftype() == "SORTENTSTABLE":
        described["_table"] = sorted(entity.table.items())
    xdata = getattr(entity, "xdata", None)
    if xdata:
        described["_xdata"] = {app: repr(list(tags)) for app, tags in xdata.data.items()}
    if hasattr(entity, "has_extension_dict") and entity.has_extension_dict:
        described["_xdict"] = entity.get_extension_dict().handle
    return described


def raw_scan(path):
    """What ezdxf does not notice, read straight from the tags."""
    with open(path, "rb") as f:
        data = f.read()
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    crlf = sum(1 for line in lines if line.endswith(b"\r"))
    lines = [line.rstrip(b"\r").decode("latin-1") for line in lines]
    tags = [(int(lines[i]), lines[i + 1]) for i in range(0, len(lines) - 1, 2)]
    records, current = [], None
    for code, value in tags:
        if code == 0:
            current = [value, []]
            records.append(current)
        elif current is not None:
            current[1].append((code, value))
    handles, seed, version = {}, None, "AC1009"
    layer_names, layer_records_without_markers, entity_layers = set(), [], []
    section, parents, parent, entity_types = None, {}, None, {}
    repeated = []  # [handle, code]: an entity with a second layer or colour
    for kind, rec in records:
        if kind == "SECTION":
            section = rec[0][1]
            if section == "HEADER":
                for i, (code, value) in enumerate(rec):
                    if code == 9 and value == "$HANDSEED":
                        seed = int(rec[i + 1][1], 16)
                    if code == 9 and value == "$ACADVER":
                        version = rec[i + 1][1]
            continue
        if kind in ("ENDSEC", "EOF"):
            section = None
            continue
        handle_code = 105 if kind == "DIMSTYLE" else 5
        handle = next((v for c, v in rec if c == handle_code), None)
        if handle is not None:
            handles.setdefault(handle.upper(), 0)
            handles[handle.upper()] += 1
        if kind == "LAYER" and section == "TABLES":
            layer_names.add(next(v for c, v in rec if c == 2).upper())
            markers = [v for c, v in rec if c == 100]
            if version >= "AC1012" and markers != ["AcDbSymbolTableRecord", "AcDbLayerTableRecord"]:
                layer_records_without_markers.append(handle)
        if section == "ENTITIES":
            entity_types[kind] = entity_types.get(kind, 0) + 1
            if kind in ("ATTRIB", "VERTEX", "SEQEND"):
                parents[handle] = parent
            else:
                parent = handle
            layer = next((v for c, v in rec if c == 8), None)
            if layer is not None:
                entity_layers.append((handle, layer))
            depth, seen = 0, {}
            for c, v in rec:
                if c == 102:
                    depth += 1 if v.startswith("{") else -1
                elif depth == 0 and c in (8, 62):
                    seen[c] = seen.get(c, 0) + 1
            repeated.extend([handle, c] for c, n in seen.items() if n > 1)
    # Pointers (codes 320..369, 390) to handles the file does not hold.
    dangling = []
    for kind, rec in records:
        owner = next((v for c, v in rec if c == 5), None)
        for code, value in rec:
            if (320 <= code <= 369 or code == 390) and value != "0" and value.upper() not in handles:
                dangling.append([owner, code, value])
    return {
        "duplicates": sorted(h for h, n in handles.items() if n > 1),
        "max_handle": max((int(h, 16) for h in handles), default=0),
        "handseed": seed,
        "layer_records_without_markers": layer_records_without_markers,
        "undefined_layers": [[h, l] for h, l in entity_layers if l.upper() not in layer_names],
        "handles": sorted(handles),
        "dangling": dangling,
        "parents": parents,
        "entity_types": entity_types,
        "repeated_common_codes": repeated,
        "crlf_lines": crlf,
        "lines": len(lines),
    }


def dump(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    out = {
        "errors": [str(e.message) for e in auditor.errors],
        "fixes": [str(e.message) for e in auditor.fixes],
        "version": doc.dxfversion,
        "model_space": doc.modelspace().layout_key,
        "layers": {
            layer.dxf.name: {
                "on": layer.is_on(),
                "frozen": layer.is_frozen(),
                "locked": layer.is_locked(),
                "color": layer.dxf.color,
            }
            for layer in doc.layers
        },
        "raw": raw_scan(path),
    }
    # ezdxf gives handles of its own to what it makes up while loading (R12
    # tables, SEQENDs); only what the file holds is compared.
    in_file = set(out["raw"]["handles"])
    out["entities"] = {
        handle: describe(e, doc.dxfversion == "AC1009")
        for handle, e in doc.entitydb.items()
        if e.is_alive and handle.upper() in in_file
    }
    print(json.dumps(out))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "dxflib":
        dxflib(sys.argv[2])
    elif sys.argv[1] == "dump":
        dump(sys.argv[2])
    else:
        sys.exit("unknown command " + sys.argv[1])
