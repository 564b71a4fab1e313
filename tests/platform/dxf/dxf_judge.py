"""The independent judge of the DXF adapter's tests, run with Debian's python3.

  dxf_judge.py make PATH VERSION   writes a drawing (R12 or R2018) and prints,
                                   as JSON, the handles the tests work with
  dxf_judge.py linked PATH         writes an R2018 drawing whose entities hang
                                   together in every way erasing must mend and
                                   prints, as JSON, the handles on each layer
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


def replace_record(text, handle, record):
    """Puts `record` (tags after the handle, as text) in place of the body of
    the record with that handle, which ezdxf wrote as a placeholder."""
    head = "\n  5\n%s\n" % handle
    start = text.index(head)
    start = text.rindex("\n  0\n", 0, start) + len("\n  0\n")
    end = text.index("\n  0\n", start + 1)
    owner_at = text.index("\n330\n", start)
    owner = text[owner_at:text.index("\n", owner_at + 5)]
    kind, body = record
    return text[:start] + kind + head + owner.lstrip("\n") + "\n" + body + text[end:]


def tags_text(*tags):
    return "\n".join("%3d\n%s" % (code, value) for code, value in tags)


def linked(path):
    doc = ezdxf.new("R2018")
    for name in ("Bomen", "Lijnen", "Other", "Maten", "Beeld", "Tekst", "Arcering"):
        doc.layers.add(name)
    msp = doc.modelspace()
    boom = doc.blocks.new("BOOM")
    boom.add_circle((0, 0), 1.5)
    trees = [msp.add_blockref("BOOM", (i, 0), dxfattribs={"layer": "Bomen"}) for i in range(2)]
    kept_tree = msp.add_blockref("BOOM", (5, 5))
    line = msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "Lijnen"})
    line2 = msp.add_line((0, 1), (10, 1), dxfattribs={"layer": "Lijnen"})
    other = msp.add_line((0, 2), (10, 2), dxfattribs={"layer": "Other"})
    dims = []
    for p1, p2 in (((0, 0), (10, 2)), ((0, 1), (10, 1))):
        dim = msp.add_linear_dim(base=(0, 5), p1=p1, p2=p2, dxfattribs={"layer": "Maten"})
        dim.render()
        dims.append(dim.dimension)
    imagedef = doc.add_image_def("kaart.png", size_in_pixel=(100, 100))
    image = msp.add_image(imagedef, (0, 0), (10, 10), dxfattribs={"layer": "Beeld"})
    text = msp.add_text("Boom 1", dxfattribs={"layer": "Tekst"})
    hatch = msp.add_hatch(dxfattribs={"layer": "Arcering"})
    path_ = hatch.paths.add_polyline_path([(0, 0), (10, 0), (10, 1), (0, 1)])
    path_.source_boundary_objects = [line.dxf.handle, other.dxf.handle]
    hatch.dxf.associative = 1
    for source in (line, other):
        source.append_reactor_handle(hatch.dxf.handle)
    doc.groups.new("ALLEEN").extend([line])  # empty once Lijnen is erased
    doc.groups.new("SAMEN").extend([trees[0], kept_tree, text])

    # Placeholders, replaced below by objects ezdxf does not make.
    assoc = [d.new_extension_dict().add_xrecord("ACAD_DIMASSOC") for d in dims]
    fields = text.new_extension_dict().dictionary.add_new_dict("ACAD_FIELD", hard_owned=True)
    field = fields.add_xrecord("TEXT")
    fieldlist = doc.rootdict.add_xrecord("ACAD_FIELDLIST")
    idbuffer = doc.rootdict.add_xrecord("ARV_IDBUFFER")
    links = doc.rootdict.add_xrecord("ARV_LINKS")
    links.extend([(90, 3), (340, line.dxf.handle), (340, trees[1].dxf.handle),
                  (340, kept_tree.dxf.handle)])
    for reactor, on in ((assoc[0], (line, other)), (assoc[1], (line2,))):
        for entity in on:
            entity.append_reactor_handle(reactor.dxf.handle)
    doc.saveas(path)

    with open(path) as f:
        text_ = f.read()

    def point_ref(geometry, x, y):
        return ((1, "AcDbOsnapPointRef"), (72, 1), (331, geometry.dxf.handle), (73, 0), (91, 0),
                (40, 0.0), (10, x), (20, y), (30, 0.0), (75, 0))
    for reactor, dim, refs in (
        (assoc[0], dims[0], point_ref(line, 0, 0) + point_ref(other, 10, 2)),
        (assoc[1], dims[1], point_ref(line2, 0, 1) + point_ref(line2, 10, 1)),
    ):
        text_ = replace_record(text_, reactor.dxf.handle, ("DIMASSOC", tags_text(
            (100, "AcDbDimAssoc"), (330, dim.dxf.handle), (90, 3), (70, 0), (71, 0), *refs)))
    text_ = replace_record(text_, field.dxf.handle, ("FIELD", tags_text(
        (100, "AcDbField"), (1, "AcVar"), (2, "%<\\AcVar Filename>%"), (90, 0), (97, 0),
        (91, 63), (92, 0), (94, 0), (95, 2), (96, 0), (300, ""), (93, 0), (98, 0))))
    text_ = replace_record(text_, fieldlist.dxf.handle, ("FIELDLIST", tags_text(
        (100, "AcDbIdSet"), (90, 1), (290, 0), (330, field.dxf.handle), (100, "AcDbFieldList"))))
    text_ = replace_record(text_, idbuffer.dxf.handle, ("IDBUFFER", tags_text(
        (100, "AcDbIdBuffer"), (330, trees[0].dxf.handle), (330, line.dxf.handle),
        (330, kept_tree.dxf.handle))))
    # The block record lists the references to its block.
    record = "\n  2\nBOOM\n"
    at = text_.index(record, text_.index("BLOCK_RECORD"))
    end = text_.index("\n  0\n", at)
    text_ = text_[:end] + "\n" + tags_text(
        (102, "{BLKREFS"), *[(331, t.dxf.handle) for t in trees + [kept_tree]], (102, "}")) + text_[end:]
    with open(path, "w") as f:
        f.write(text_)

    by_layer = {}
    for entity in msp:
        by_layer.setdefault(entity.dxf.layer, []).append(entity.dxf.handle)
    print(json.dumps(by_layer))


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
    # Lists whose count or flags no longer fit their entries.
    inconsistent = []
    for kind, rec in records:
        owner = next((v for c, v in rec if c == 5), None)
        if kind == "GROUP" and not any(c == 340 for c, v in rec):
            inconsistent.append([owner, "a group without members"])
        if kind == "FIELDLIST":
            count = int(next(v for c, v in rec if c == 90))
            fields = sum(1 for c, v in rec[rec.index((100, "AcDbIdSet")):] if c == 330)
            if count != fields:
                inconsistent.append([owner, "count %d of %d fields" % (count, fields)])
        if kind == "HATCH":
            for i, (code, value) in enumerate(rec):
                if code == 97:
                    sources = 0
                    while i + 1 + sources < len(rec) and rec[i + 1 + sources][0] == 330:
                        sources += 1
                    if int(value) != sources:
                        inconsistent.append([owner, "count %s of %d sources" % (value, sources)])
        if kind == "DIMASSOC":
            flags = int(next(v for c, v in rec if c == 90))
            points = sum(1 for c, v in rec if c == 1 and v == "AcDbOsnapPointRef")
            if points == 0 or bin(flags).count("1") != points:
                inconsistent.append([owner, "flags %d for %d points" % (flags, points)])
    return {
        "inconsistent": inconsistent,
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
    elif sys.argv[1] == "linked":
        linked(sys.argv[2])
    elif sys.argv[1] == "dxflib":
        dxflib(sys.argv[2])
    elif sys.argv[1] == "dump":
        dump(sys.argv[2])
    else:
        sys.exit("unknown command " + sys.argv[1])
