"""Drawings for the picture tests, written with ezdxf (run with Debian's python3).

  picture_fixture.py known PATH VERSION   a small drawing (R12 or R2018) with
                                          one case of each rule of painting
  picture_fixture.py town PATH            streets, buildings, names and a few
                                          hundred trees at map coordinates
  picture_fixture.py plan PATH            a park's plan as a designer draws it:
                                          hatches, nested blocks with attributes,
                                          curves, dimensions, paragraph text

Each prints, as JSON, what the picture must show: the world rectangle of the
drawing's frame (the only thing drawn in the frame colour), and probes, each
a world point with a radius (in drawing units) and either the colour that
must be painted somewhere within that circle or null for "nothing painted
there".
"""
import json
import math
import random
import sys

import ezdxf
from ezdxf.colors import aci2rgb, rgb2int

FRAME_ACI = 5


def rgb(aci):
    # 7 is shown dark on the white picture.
    return [0, 0, 0] if aci == 7 else list(aci2rgb(aci))


def add_frame(doc, msp, x0, y0, x1, y1):
    doc.layers.add("Kader", color=FRAME_ACI)
    corners = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    if doc.dxfversion == "AC1009":
        msp.add_polyline2d(corners, close=True, dxfattribs={"layer": "Kader"})
    else:
        msp.add_lwpolyline(corners, format="xy", close=True, dxfattribs={"layer": "Kader"})
    return {"frame": [x0, y0, x1, y1], "frame_rgb": rgb(FRAME_ACI)}


class Probes(list):
    """What the picture must show: a colour somewhere within a radius of a
    point, or nothing painted there."""

    def __init__(self, radius):
        super().__init__()
        self.radius = radius

    def must(self, what, x, y, aci=None, radius=None, color=None):
        self.append({"what": what, "at": [x, y], "radius": radius or self.radius,
                     "rgb": color or rgb(aci)})

    def blank(self, what, x, y, radius):
        self.append({"what": what, "at": [x, y], "radius": radius, "rgb": None})


def polyline(msp, points, modern, close=False, layer="0", color=256):
    attribs = {"layer": layer, "color": color}
    if modern:
        return msp.add_lwpolyline(points, format="xyb", close=close, dxfattribs=attribs)
    return msp.add_polyline2d(points, format="xyb", close=close, dxfattribs=attribs)


def known(path, version):
    doc = ezdxf.new(version)
    modern = version != "R12"
    msp = doc.modelspace()
    out = add_frame(doc, msp, 0, 0, 100, 50)
    doc.layers.add("Wegen", color=3)
    doc.layers.add("Bomen", color=2)
    doc.layers.add("Tekst", color=7)
    doc.layers.add("Archief", color=1).freeze()
    doc.layers.add("Verborgen", color=4).off()
    doc.layers.add("Uit", color=6).off()
    probes = Probes(0.3)
    must, blank = probes.must, probes.blank

    # A tree: its circle by block and a stroke by layer on layer 0, which
    # take the colour and the layer of the reference; a stroke on a layer of
    # its own keeps that layer.
    boom = doc.blocks.new("BOOM")
    boom.add_circle((0, 0), 3, dxfattribs={"color": 0})
    boom.add_line((0, 0), (0, 2.5))
    boom.add_line((0, -0.5), (0, -2), dxfattribs={"layer": "Wegen"})
    pair = doc.blocks.new("PAAR")
    pair.add_blockref("BOOM", (0, 0), dxfattribs={"color": 0})
    pair.add_blockref("BOOM", (8, 0), dxfattribs={"color": 0})

    msp.add_line((10, 45), (30, 45), dxfattribs={"layer": "Wegen", "color": 1})
    must("a line in its own colour", 20, 45, 1)
    msp.add_line((10, 40), (30, 40), dxfattribs={"layer": "Wegen"})
    must("a line by layer", 20, 40, 3)
    msp.add_point((5, 45), dxfattribs={"layer": "Wegen", "color": 1})
    must("a point", 5, 45, 1)

    # Block x scaled by 2, then turned a quarter: the circle becomes an
    # ellipse 3 wide and 6 high.
    msp.add_blockref("BOOM", (60, 25), dxfattribs={
        "layer": "Bomen", "color": 6, "xscale": 2, "yscale": 1, "rotation": 90})
    must("by block: top of the scaled and turned circle", 60, 31, 6)
    must("by block: side of the scaled and turned circle", 63, 25, 6)
    blank("scale applied before the turn", 66, 25, 1)
    must("layer 0 in a block takes the reference's layer", 58.75, 25, 2)
    must("a block's own layer stays", 61.25, 25, 3)

    msp.add_blockref("PAAR", (20, 15), dxfattribs={"layer": "Bomen", "color": 4})
    must("by block through two levels, first tree", 23, 15, 4)
    must("by block through two levels, second tree", 28, 18, 4)
    must("layer 0 through two levels", 20, 16.5, 2)
    must("own layer inside a nested block", 28, 13.75, 3)

    msp.add_line((70, 45), (90, 45), dxfattribs={"layer": "Archief"})
    blank("a line on a frozen layer", 80, 45, 1.5)
    msp.add_line((70, 40), (90, 40), dxfattribs={"layer": "Verborgen"})
    blank("a line on a layer that is off", 80, 40, 1.5)
    msp.add_blockref("BOOM", (80, 10), dxfattribs={"layer": "Archief", "color": 1})
    blank("a reference on a frozen layer, with all its block holds", 80, 10, 3.5)
    msp.add_blockref("BOOM", (45, 10), dxfattribs={"layer": "Uit", "color": 1})
    blank("layer 0 of a reference on a layer that is off: circle", 48, 10, 0.8)
    blank("layer 0 of a reference on a layer that is off: stroke", 45, 12, 0.4)
    must("own layer of a reference on a layer that is off", 45, 8.75, 3)

    if modern:
        msp.add_lwpolyline([(30, 1.5), (50, 1.5)], dxfattribs={"const_width": 2, "color": 1})
    else:
        msp.add_polyline2d([(30, 1.5), (50, 1.5)], dxfattribs={
            "default_start_width": 2, "default_end_width": 2, "color": 1})
    must("a polyline as wide as it says", 40, 2.3, 1, radius=0.05)
    blank("but no wider", 40, 3.2, 0.1)
    msp.add_solid([(52, 40), (56, 40), (52, 44), (56, 44)], dxfattribs={"color": 30})
    must("a solid's corners in the order of a Z", 52.5, 42, 30)
    msp.add_solid([(52, 35), (56, 35), (54, 38)], dxfattribs={"color": 30})
    must("a solid of three corners", 54, 36, 30)
    blank("beside the triangle's tip", 52.5, 37.5, 0.4)

    polyline(msp, [(40, 30, 0), (50, 30, 0), (45, 38, 0)], modern, close=True, color=1)
    must("the closing side of a closed polyline", 42.5, 34, 1)
    polyline(msp, [(70, 20, 1), (80, 20, 0)], modern, layer="Wegen")
    must("a bulge of 1 is a half circle, counter-clockwise", 75, 15, 3)
    blank("no half circle on the other side", 75, 25, 1)
    msp.add_arc((90, 30), 4, 0, 90, dxfattribs={"layer": "Wegen"})
    must("an arc from 0 to 90 degrees", 92.83, 32.83, 3)
    blank("no arc on the other side", 87.17, 27.17, 0.8)

    msp.add_text("Noord", dxfattribs={"layer": "Tekst", "height": 3}).set_pos((5, 27))
    must("text, colour 7 shown dark", 8, 28.5, 7, radius=2.5)
    msp.add_text("Oost", dxfattribs={"layer": "Tekst", "height": 3, "color": 1}).set_pos(
        (95, 22), align="RIGHT")
    must("right-aligned text ends at its point", 92, 23.5, 1, radius=2)
    blank("nothing right of right-aligned text", 98, 23.5, 1.5)

    if modern:
        msp.add_mtext("{\\fArial|b0;Zuid}\\PWest", dxfattribs={
            "layer": "Tekst", "color": 6, "char_height": 2, "insert": (3, 10),
            "attachment_point": 1})
        must("first line of a paragraph text", 6, 9, 6, radius=1.5)
        must("second line of a paragraph text", 6, 5.6, 6, radius=1.2)
        msp.add_line((60, 3), (75, 3), dxfattribs={
            "layer": "Wegen", "true_color": rgb2int((10, 120, 200))})
        must("a true colour", 67, 3, color=[10, 120, 200])
        hatch = msp.add_hatch(color=30, dxfattribs={"layer": "Wegen"})
        hatch.paths.add_polyline_path([(30, 21), (38, 21), (38, 27), (30, 27)], is_closed=True)
        hatch.paths.add_polyline_path([(33, 23), (35, 23), (35, 25), (33, 25)], is_closed=True)
        must("a solid hatch fills its area", 31.5, 22.5, 30, radius=0.5)
        blank("a hole in a solid hatch", 34, 24, 0.6)
        msp.add_spline(fit_points=None, dxfattribs={"layer": "Wegen", "color": 6}).apply_construction_tool(
            ezdxf.math.BSpline([(86, 12), (90, 18), (94, 12)], order=3))
        must("a spline through the curve of its control points", 90, 15, 6, radius=0.4)
        blank("a spline is no line between its control points", 90, 17.5, 0.5)
    doc.layout("Layout1").add_line((45, 47), (55, 47), dxfattribs={"layer": "Wegen"})
    blank("paper space is not painted", 50, 47, 1)

    doc.saveas(path)
    out["probes"] = probes
    print(json.dumps(out))


def town(path):
    """A district at map coordinates: a street grid with kerbs, buildings,
    street names, the trees and, as the presentation draws them, copies of
    the trees coloured by status."""
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    x0, y0 = 155000.0, 463000.0
    width, height = 600.0, 400.0
    out = add_frame(doc, msp, x0, y0, x0 + width, y0 + height + 30)
    doc.layers.add("Straten", color=8)
    doc.layers.add("Gebouwen", color=9)
    doc.layers.add("Namen", color=7)
    doc.layers.add("Bomen", color=3).off()
    doc.layers.add("gr_present", color=7)
    boom = doc.blocks.new("BOOM")
    boom.add_circle((0, 0), 2.5, dxfattribs={"color": 0})
    boom.add_line((-1, 0), (1, 0), dxfattribs={"color": 0})
    boom.add_line((0, -1), (0, 1), dxfattribs={"color": 0})
    boom.add_attdef("NR", (0, 0), dxfattribs={"height": 1})

    rng = random.Random(7)
    streets_x = [x0 + 60, x0 + 220, x0 + 380, x0 + 540]
    streets_y = [y0 + 70, y0 + 200, y0 + 330]
    half = 8
    for sx in streets_x:
        for side in (-half, half):
            msp.add_lwpolyline([(sx + side, y0 + 10), (sx + side, y0 + height - 10)],
                               dxfattribs={"layer": "Straten"})
    for sy in streets_y:
        for side in (-half, half):
            msp.add_lwpolyline([(x0 + 10, sy + side), (x0 + width - 10, sy + side)],
                               dxfattribs={"layer": "Straten"})
    names = ["Lindelaan", "Eikenweg", "Beukenstraat", "Iepenhof", "Esdoornlaan", "Platanenweg",
             "Kastanjedreef"]
    for i, sx in enumerate(streets_x):
        msp.add_text(names[i], dxfattribs={"layer": "Namen", "height": 4, "rotation": 90}).set_pos(
            (sx + 1.5, y0 + 120), align="MIDDLE_CENTER")
    for i, sy in enumerate(streets_y):
        msp.add_text(names[4 + i % 3], dxfattribs={"layer": "Namen", "height": 4}).set_pos(
            (x0 + 140, sy), align="MIDDLE_CENTER")
    # Buildings in the blocks between the streets.
    for bx in range(len(streets_x) - 1):
        for by in range(len(streets_y) - 1):
            left, right = streets_x[bx] + 25, streets_x[bx + 1] - 25
            bottom, top = streets_y[by] + 25, streets_y[by + 1] - 25
            x = left
            while x < right - 15:
                w = rng.uniform(12, 22)
                for yb, yt in ((bottom, bottom + rng.uniform(15, 25)),
                               (top - rng.uniform(15, 25), top)):
                    msp.add_lwpolyline([(x, yb), (x + w, yb), (x + w, yt), (x, yt)],
                                       close=True, dxfattribs={"layer": "Gebouwen"})
                x += w + 3
    msp.add_mtext("Wijk Noord\\PKaartblad 12", dxfattribs={
        "layer": "Namen", "char_height": 6, "insert": (x0 + 20, y0 + height + 22),
        "attachment_point": 1})

    # Trees along both sides of every street; each has its copy on the
    # presentation layer in the colour of its status.
    status_colors = {"Goed": 3, "Matig": 2, "Slecht": 1, "Dood": 7}
    counts = {name: 0 for name in status_colors}
    probes = []
    number = 0
    spots = []
    for sx in streets_x:
        for side in (-half - 4, half + 4):
            for y in range(int(y0) + 20, int(y0 + height) - 15, 12):
                spots.append((sx + side, float(y)))
    for sy in streets_y:
        for side in (-half - 4, half + 4):
            for x in range(int(x0) + 20, int(x0 + width) - 15, 12):
                if all(abs(x - sx) > 20 for sx in streets_x):
                    spots.append((float(x), sy + side))
    for (x, y) in spots:
        number += 1
        status = rng.choices(list(status_colors), weights=[60, 25, 10, 5])[0]
        counts[status] += 1
        tree = msp.add_blockref("BOOM", (x, y), dxfattribs={"layer": "Bomen"})
        tree.add_attrib("NR", str(number), (x + 3, y + 3), dxfattribs={"height": 1})
        msp.add_blockref("BOOM", (x, y), dxfattribs={
            "layer": "gr_present", "color": status_colors[status]})
        if number % 25 == 0:
            probes.append({"what": "tree %d (%s)" % (number, status), "at": [x + 2.5, y],
                           "radius": 0.3, "rgb": rgb(status_colors[status])})
    doc.saveas(path)
    out["probes"] = probes
    out["legend"] = [{"label": name, "color_index": aci, "count": counts[name], "rgb": rgb(aci)}
                     for name, aci in status_colors.items()]
    out["trees"] = number
    print(json.dumps(out))


def plan(path):
    """A park's plan as a landscape designer's program writes it: a plot with
    rounded corners, paving hatched solid and in a pattern, a pond as an
    ellipse, a path as a spline, groups of trees as a block of blocks with
    attributes, a hedge as an array of one block, a block whose base point
    is not its origin, a dimension and paragraph text."""
    doc = ezdxf.new("R2018", setup=True)
    msp = doc.modelspace()
    out = add_frame(doc, msp, 0, 0, 120, 80)
    for name, aci in (("Perceel", 8), ("Verharding", 9), ("Water", 4), ("Paden", 30),
                      ("Bomen", 3), ("Hagen", 110), ("Maten", 1), ("Tekst", 7), ("Gebouw", 6)):
        doc.layers.add(name, color=aci)
    probes = Probes(0.4)
    must, blank = probes.must, probes.blank

    # The plot: straight sides joined by quarter circles (bulges).
    b = math.tan(math.radians(90) / 4)
    doc.layers.get("Perceel").dxf.linetype = "DASHED"
    msp.add_lwpolyline([(10, 5, 0), (100, 5, b), (110, 15, 0), (110, 65, b), (100, 75, 0),
                        (20, 75, b), (10, 65, 0)], format="xyb", close=True,
                       dxfattribs={"layer": "Perceel", "ltscale": 10})
    # DASHED: 1.27 drawn, 0.254 left out, ten times that from the start.
    must("a dash of the plot's line type", 10 + 6.35, 5, 8)
    blank("a gap of the plot's line type", 10 + 12.7 + 1.27, 5, 0.8)
    must("a rounded corner of the plot", 100 + 10 * math.cos(math.radians(-45)),
         15 + 10 * math.sin(math.radians(-45)), 8)
    blank("no sharp corner", 109, 6, 1.2)

    # Paving: solid, bounded by lines and an arc edge; a terrace hatched in a
    # pattern shows its outline.
    paving = msp.add_hatch(color=256, dxfattribs={"layer": "Verharding"})
    edges = paving.paths.add_edge_path()
    edges.add_line((15, 10), (45, 10))
    edges.add_arc((45, 15), 5, -90, 90)
    edges.add_line((45, 20), (15, 20))
    edges.add_line((15, 20), (15, 10))
    must("a solid hatch with an arc edge", 30, 15, 9, radius=1)
    must("the round end of the hatch", 49, 15, 9, radius=0.4)
    blank("outside the round end", 51, 11, 0.6)
    terrace = msp.add_hatch(color=256, dxfattribs={"layer": "Gebouw"})
    terrace.set_pattern_fill("ANSI31", color=256, scale=0.5)
    terrace.paths.add_polyline_path([(60, 55), (80, 55), (80, 70), (60, 70)], is_closed=True)
    must("a pattern hatch shows its boundary", 70, 55, 6)
    must("and its lines", 70, 62.5, 6, radius=0.6)
    blank("but not outside it", 70, 52.5, 1.5)

    # The pond and a path round it.
    msp.add_ellipse((80, 30), major_axis=(12, 0), ratio=0.5, dxfattribs={"layer": "Water"})
    must("the pond's far end", 92, 30, 4)
    must("the pond's side", 80, 36, 4)
    blank("the pond is no circle", 80, 41, 1.5)
    msp.add_ellipse((80, 30), major_axis=(0, 3), ratio=0.5, start_param=0, end_param=math.pi,
                    dxfattribs={"layer": "Water", "color": 5})
    must("half an island, turned a quarter", 78.5, 30, 5)
    blank("the island's other half", 81.5, 30, 0.5)
    msp.add_spline([(55, 8), (65, 18), (75, 12), (95, 20), (104, 40)],
                   dxfattribs={"layer": "Paden"})
    must("a path through its fit points", 75, 12, 30, radius=0.6)

    # A group of trees: a block of trees, each tree a block with its number.
    tree = doc.blocks.new("BOOM")
    tree.add_circle((0, 0), 2, dxfattribs={"color": 0})
    tree.add_attdef("NR", (2.2, -0.5), dxfattribs={"height": 1.2})
    group = doc.blocks.new("BOOMGROEP")
    for i, (x, y) in enumerate(((0, 0), (6, 0), (3, 5))):
        ref = group.add_blockref("BOOM", (x, y), dxfattribs={"color": 0})
        ref.add_attrib("NR", str(i + 1), (x + 2.2, y - 0.5), dxfattribs={"height": 1.2})
    msp.add_blockref("BOOMGROEP", (20, 40), dxfattribs={"layer": "Bomen", "color": 2})
    msp.add_blockref("BOOMGROEP", (40, 40), dxfattribs={"layer": "Bomen", "rotation": 180})
    must("a tree of a group, by block", 22, 40, 2)
    must("the third tree of the group", 23, 47, 2)
    must("a turned group, by layer", 32, 40, 3)
    must("the turned group's third tree", 37, 33, 3)
    numbered = msp.add_blockref("BOOM", (55, 45), dxfattribs={"layer": "Bomen"})
    numbered.add_attrib("NR", "17", (57.2, 44.5), dxfattribs={"height": 1.2, "color": 1})
    must("a tree's number as its attribute", 58, 45, 1, radius=1)

    # A hedge: one shrub as an array of 6 by 1.
    shrub = doc.blocks.new("HEESTER")
    shrub.add_circle((0, 0), 1)
    hedge = msp.add_blockref("HEESTER", (15, 28), dxfattribs={"layer": "Hagen"})
    hedge.dxf.column_count = 6
    hedge.dxf.column_spacing = 2.5
    must("the first shrub of the hedge", 15, 29, 110)
    must("the last shrub of the hedge", 27.5, 29, 110)
    blank("no seventh shrub", 30, 28, 0.6)

    # A bench whose base point is its middle, placed there.
    bench = doc.blocks.new("BANK", base_point=(10, 10))
    bench.add_lwpolyline([(9, 9.5), (11, 9.5), (11, 10.5), (9, 10.5)], close=True)
    msp.add_blockref("BANK", (62, 8), dxfattribs={"layer": "Gebouw"})
    must("the bench around its insertion point", 63, 7.5, 6, radius=0.3)
    blank("the bench not at its base point's offset", 72, 17, 1)

    # A dimension of the plot's width, and the plan's title.
    dim = msp.add_linear_dim(base=(55, 78), p1=(10, 75), p2=(100, 75),
                             override={"dimtxt": 2, "dimasz": 1.5}, dxfattribs={"layer": "Maten"})
    dim.render()
    must("the dimension line", 40, 78, 1, radius=0.5)
    must("the dimension's text", 55, 79.8, 1, radius=0.8)
    msp.add_mtext("\\A1;{\\C1;Park} De Linde\\Pschaal 1:200", dxfattribs={
        "layer": "Tekst", "char_height": 2.5, "insert": (85, 45), "attachment_point": 7,
        "rotation": 0})
    must("the title's first line", 87, 51.3, 7, radius=1)
    must("the title's second line", 87, 47, 7, radius=1)
    msp.add_mtext("Bomen in deze groep worden elk jaar gecontroleerd", dxfattribs={
        "layer": "Tekst", "char_height": 1.5, "insert": (14, 58), "width": 30,
        "attachment_point": 1, "color": 5})
    must("a paragraph text broken at its width, its first line", 15, 57.3, 5, radius=0.6)
    must("and its next line", 15, 54.8, 5, radius=0.6)
    blank("not beyond its width", 50, 57.3, 1.5)
    text = msp.add_text("Ingang", dxfattribs={"layer": "Tekst", "height": 2, "rotation": 90})
    text.set_pos((8, 35), align="MIDDLE_CENTER")
    must("turned text", 8, 35, 7, radius=1.5)

    doc.saveas(path)
    out["probes"] = probes
    print(json.dumps(out))


if __name__ == "__main__":
    if sys.argv[1] == "known":
        known(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "town":
        town(sys.argv[2])
    elif sys.argv[1] == "plan":
        plan(sys.argv[2])
    else:
        sys.exit("unknown mode " + sys.argv[1])
