// The server fixture with a symbol in the drawing for every tree of map 7
// (and for the shrub, which the element filter leaves out), and the steps of
// a presentation: the call with a word, the user's actions in the colours
// dialog, and the copies the drawing then holds.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "src/presentation/frm_boom_colors.h"
#include "tests/automation/server_fixture.h"

namespace arv::fixtures {

// A copy as the test sees it: the handle of the symbol at its place, and
// its colour.
using Copy = std::pair<std::string, int>;
using Copies = std::vector<Copy>;

class PresentationFixture : public ServerFixture {
 protected:
  PresentationFixture() {
    doc().FindLayer("Bomen")->on = true;
    Symbol("30", {30, 31, 0});
    Symbol("31", {40, 41, 0});
    Symbol("32", {50, 51, 0});
    doc().AddInsert("33", "STRUIK", "Struiken", {60, 61, 0});
  }

  // A symbol of the tree block on the tree layer.
  doubles::FakeEntity& Symbol(const std::string& handle, host::Point3 at) {
    return doc().AddInsert(handle, "BOOM", "Bomen", at);
  }

  // The CAD side calls with a presentation word; the colours dialog opens.
  presentation::FrmBoomColors& Open(const std::string& word) {
    server().StartArvelon(word);
    return server().frmBoomColors();
  }
  presentation::FrmBoomColors& colours() { return server().frmBoomColors(); }
  host::ColorControl& Colour(const char* name) { return colours().Get<host::ColorControl>(name); }
  void Check(host::CheckBox& box, int value) { server().Events().Check(box, value); }
  void Akkoord() { server().Events().Click(colours().cmdOK); }
  void Annuleer() { server().Events().Click(colours().cmdCancel); }

  // The copies in the drawing, named by the symbol they stand on (by x and
  // y), sorted.
  Copies CopiesOnLayer(const std::string& layer) {
    std::map<std::pair<double, double>, std::string> symbols;
    for (const auto& e : doc().entities) {
      if (e->layer == "Bomen" || e->layer == "Struiken")
        symbols[{e->point.x, e->point.y}] = e->handle;
    }
    Copies copies;
    for (const auto& e : doc().entities) {
      if (e->layer != layer) continue;
      const auto it = symbols.find({e->point.x, e->point.y});
      copies.emplace_back(it == symbols.end() ? "?" + e->handle : it->second, e->color);
    }
    std::sort(copies.begin(), copies.end());
    return copies;
  }
  Copies PresentationCopies() { return CopiesOnLayer("PRES"); }
};

}  // namespace arv::fixtures
