// The fixed texts of the demo town: configuration lists, districts and
// neighbourhoods, species, street names and the words of inspections.
#pragma once

#include <string_view>
#include <vector>

namespace arv::demo::data {

// The configuration lists of bconfig, comma-separated as the table holds them.
inline constexpr char kCrownDiameters[] = "0-3 m,3-6 m,6-9 m,9-12 m,12-15 m,15-18 m,>18 m";
inline constexpr char kGirths[] =
    "0-30 cm,31-60 cm,61-90 cm,91-120 cm,121-150 cm,151-200 cm,>200 cm";
inline constexpr char kInventories[] = "Basis,Uitgebreid,VTA";
inline constexpr char kInspectors[] = "J. de Vries,A. Bakker,M. El Amrani,P. van Dijk,S. de Graaf";
inline constexpr char kOrganisations[] = "Gemeente,Boomzorg Noord BV,Groenadvies De Linde";
inline constexpr char kRecommendations[] =
    "Geen,Begeleidingssnoei,Onderhoudssnoei,Dood hout verwijderen,Kroon opkronen,Nader "
    "onderzoek,Vellen";
inline constexpr char kConditions[] = "Goed,Redelijk,Matig,Slecht,Dood";

// The entries of a comma-separated list.
std::vector<std::string_view> Entries(std::string_view list);

// Urgency names in the order of the codes 1 to 5.
inline constexpr const char* kUrgencies[] = {"Geen", "Zo spoedig mogelijk", "Korte termijn",
                                             "Komende beheerperiode", "Nader onderzoek"};

struct Neighbourhood {
  int nummer;
  const char* name;
};
struct District {
  int nummer;
  const char* name;
  std::vector<Neighbourhood> neighbourhoods;
};
// The first six cover the town's blocks; the industrial estate has no
// neighbourhoods, the countryside no trees.
const std::vector<District>& Districts();

struct Species {
  const char* code;
  const char* description;  // Latin name (Dutch name)
};
const std::vector<Species>& TreeSpecies();
const std::vector<Species>& ShrubSpecies();

// Street names for a town of `count` streets, in an order drawn from the seed.
std::vector<std::string_view> StreetNameParts();
std::vector<std::string_view> StreetNameEndings();

inline constexpr const char* kRemarks[] = {
    "Paaltje scheef, band knelt",
    "Boomspiegel vol zwerfvuil",
    "Staat naast lantaarnpaal",
    "Wortelopdruk in trottoir",
    "Bewoner van 't Hoekje klaagt over bladval",
    "Boomkorf aanwezig",
    "Vogelnest in kroon \xE2\x80\x94 niet snoeien in het broedseizoen",
    "Herplant na storm",
    "Takken boven rijbaan, vrije doorrijhoogte 4,5 m",
    "Kabels en leidingen in de wortelzone",
};
inline constexpr const char* kCauses[] = {
    "Zwam aan stamvoet", "Maaischade",       "Aanrijdschade",     "Droogte",
    "Iepziekte",         "Kastanjebloeding", "Ingerot snoeiwond", "Bliksem",
};
inline constexpr const char* kMeasures[] = {
    "Begeleidingssnoei uitgevoerd",
    "Dood hout verwijderd",
    "Kroon opgekroond tot 4,5 m",
    "Stormschade hersteld",
    "Boomspiegel gewied en gemulcht",
    "Paal en band vervangen",
    "Zwaar dood hout verwijderd na melding",
    "Kroon 20% gereduceerd",
};

// Texts of the defect boxes that have one: crown 1 and 9, trunk 1 and 7,
// roots 1 and 5.
inline constexpr const char* kDefectTexts[6][3] = {
    {"Zwavelzwam", "Tonderzwam", "Oesterzwam"},
    {"Holte bij oude snoeiwond", "Klimop in kroon", "Plakoksel bij tweestam"},
    {"Reuzenzwam aan stamvoet", "Dikrandtonderzwam", "Echte tonderzwam"},
    {"Ingegroeid hekwerk", "Bastschade door maaier", "Scheefstand"},
    {"Honingzwam", "Reuzenzwam", "Elfenbankje"},
    {"Wortels beschadigd door graafwerk", "Ophoging in wortelzone", "Verdichting"},
};

}  // namespace arv::demo::data
