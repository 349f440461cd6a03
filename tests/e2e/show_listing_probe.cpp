// A Windows program that prints, as JSON, what the player's reader sees in its own program file:
// packed with a show by showpack, it must list exactly what `showpack list --json` lists.
#include "archive/show_archive.h"
#include "showpack/show_listing.h"

#include <iostream>

int main() {
    showsaver::ShowArchive archive;
    archive.open();
    showsaver::printListing(archive, std::cout, showsaver::ListingFormat::Json);
    return archive.stream() != nullptr ? 0 : 1;
}
