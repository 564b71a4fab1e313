/*
 * Fixed reference data for the demo town: districts with their neighbourhoods, tree and shrub
 * species with codes and descriptions, parts and endings of street names, and a splitter for
 * comma-separated lists. The district and species lists are function-local statics built on the
 * first call and returned by reference, so callers may keep those references for the whole run.
 * The street-name functions build a new vector on every call, its views pointing at string
 * literals.
 */
#include "tools/demo/data.h"

namespace arv::demo::data {

// Splits on commas without trimming: "a,,b" gives "a", "", "b"; an empty list gives nothing; "a,"
// gives only "a", because the loop stops once the list is used up. The views point into the
// caller's text, which must outlive them.
std::vector<std::string_view> Entries(std::string_view list) {
  std::vector<std::string_view> out;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    out.push_back(list.substr(0, comma));
    list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
  }
  return out;
}

const std::vector<District>& Districts() {
  // Neighbourhoods are numbered as district times 100 plus 1 to 3; district 6 has none, the one
  // case the demo test expects.
  static const std::vector<District> districts = {
      {1, "Centrum", {{101, "Binnenstad"}, {102, "Marktkwartier"}, {103, "Stationsbuurt"}}},
      {2, "Oude Haven", {{201, "Havenkwartier"}, {202, "Visserbuurt"}, {203, "Kadebuurt"}}},
      {3, "Molenwijk", {{301, "Molenhoek"}, {302, "Korenbuurt"}, {303, "Ru\xC3\xAFnepark"}}},
      {4, "Noorderhout", {{401, "Bosrand"}, {402, "Vogelbuurt"}, {403, "Heidebuurt"}}},
      {5, "De Linden", {{501, "Lindenhof"}, {502, "Bloemenbuurt"}, {503, "Schildersbuurt"}}},
      {6, "Bedrijventerrein De Vaart", {}},
      {7, "Buitengebied", {{701, "Polder 't Kruis"}, {702, "Weidebuurt"}}},
  };
  return districts;
}

const std::vector<Species>& TreeSpecies() {
  // No code repeats within or across the tree and shrub lists, which share one species table;
  // several descriptions hold an apostrophe in a cultivar name.
  static const std::vector<Species> species = {
      {"ACCA", "Acer campestre (Veldesdoorn)"},
      {"ACPL", "Acer platanoides (Noorse esdoorn)"},
      {"ACPLCR", "Acer platanoides 'Crimson King' (Rode Noorse esdoorn)"},
      {"ACPS", "Acer pseudoplatanus (Gewone esdoorn)"},
      {"AEHI", "Aesculus hippocastanum (Witte paardenkastanje)"},
      {"ALGL", "Alnus glutinosa (Zwarte els)"},
      {"BEPE", "Betula pendula (Ruwe berk)"},
      {"CABE", "Carpinus betulus (Haagbeuk)"},
      {"CABEFA", "Carpinus betulus 'Fastigiata' (Zuilhaagbeuk)"},
      {"COCO", "Corylus colurna (Boomhazelaar)"},
      {"CRLAPA", "Crataegus laevigata 'Paul's Scarlet' (Rode meidoorn)"},
      {"FASY", "Fagus sylvatica (Beuk)"},
      {"FASYAT", "Fagus sylvatica 'Atropunicea' (Bruine beuk)"},
      {"FREX", "Fraxinus excelsior (Gewone es)"},
      {"GIBI", "Ginkgo biloba (Japanse notenboom)"},
      {"GLTRSK", "Gleditsia triacanthos 'Skyline' (Valse christusdoorn)"},
      {"LIST", "Liquidambar styraciflua (Amberboom)"},
      {"MAEV", "Malus 'Evereste' (Sierappel)"},
      {"PLHI", "Platanus \xC3\x97 hispanica (Gewone plataan)"},
      {"POCA", "Populus \xC3\x97 canadensis (Canadese populier)"},
      {"PRAV", "Prunus avium (Zoete kers)"},
      {"PRSEAM", "Prunus serrulata 'Amanogawa' (Zuilkers)"},
      {"PRSEKA", "Prunus serrulata 'Kanzan' (Japanse sierkers)"},
      {"PYCACH", "Pyrus calleryana 'Chanticleer' (Sierpeer)"},
      {"QURO", "Quercus robur (Zomereik)"},
      {"QURU", "Quercus rubra (Amerikaanse eik)"},
      {"ROPS", "Robinia pseudoacacia (Witte acacia)"},
      {"SAAL", "Salix alba (Schietwilg)"},
      {"SOAR", "Sorbus aria (Meelbes)"},
      {"SOAU", "Sorbus aucuparia (Wilde lijsterbes)"},
      {"TICO", "Tilia cordata (Winterlinde)"},
      {"TIEU", "Tilia \xC3\x97 europaea (Hollandse linde)"},
      {"TITOBR", "Tilia tomentosa 'Brabant' (Zilverlinde)"},
      {"ULLO", "Ulmus 'Lobel' (Iep)"},
  };
  return species;
}

const std::vector<Species>& ShrubSpecies() {
  static const std::vector<Species> species = {
      {"BUSE", "Buxus sempervirens (Palmboompje)"},
      {"LIOV", "Ligustrum ovalifolium (Liguster)"},
      {"PRLAOT", "Prunus laurocerasus 'Otto Luyken' (Laurierkers)"},
      {"SPJA", "Spiraea japonica (Spierstruik)"},
      {"VIOP", "Viburnum opulus (Gelderse roos)"},
  };
  return species;
}

// Some parts hold a space, an apostrophe or a hyphen.
std::vector<std::string_view> StreetNameParts() {
  return {"Linden",        "Eiken",         "Beuken",
          "Kastanje",      "Platanen",      "Esdoorn",
          "Berken",        "Wilgen",        "Populieren",
          "Iepen",         "Meidoorn",      "Vlier",
          "Hazelaar",      "Merel",         "Lijster",
          "Spreeuw",       "Zwaluw",        "Reiger",
          "Kievit",        "Rembrandt",     "Vermeer",
          "Frans Hals",    "Jan Steen",     "Bakkers",
          "Smeden",        "Wevers",        "Molenaars",
          "Koren",         "Tarwe",         "Haver",
          "Ru\xC3\xAFne",  "Re\xC3\xBCnie", "Burgemeester 't Hooft",
          "Dokter Jansen", "Sint-Jans",     "Nieuwe",
          "Oude",          "Kerk",          "School",
          "Dorps"};
}

// Eight endings, again fresh on each call.
std::vector<std::string_view> StreetNameEndings() {
  return {"laan", "straat", "weg", "singel", "kade", "dreef", "gracht", "hof"};
}

}  // namespace arv::demo::data
