#pragma once

// Names of a music collection named in other languages than English: artists, albums and
// song titles with blanks and accented letters, for the benchmarks' generated collections.
namespace bench {

inline const char* const kArtistNames[] = {"Amélie Brisé", "Bjørn Ødegård", "Çağla Şenyüz", "Zoë Ångström",
    "José Núñez Trío", "Ærø Kvartet", "Léa Dupré & Les Étoiles", "Mária Szőke", "Øystein Ålvik", "Françoise d'Été"};
inline const char* const kAlbumNames[] = {"Été à Paris", "Noël sous la neige", "Über den Wolken", "Canção do Mar",
    "Fjärran Hav", "Señales", "Rêves d'ivoire", "Śnieg w maju"};
inline const char* const kTitleNames[] = {
    "Chanson d'été", "Wiegenlied für Anaïs", "Café Crème", "Året runt", "La Piñata", "Øjeblikket", "Déjà vu", "Résumé"};

} // namespace bench
