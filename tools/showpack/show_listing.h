// What the player's own reader sees in a show, printed for people or as JSON.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace showsaver {

class ShowArchive;

// Show texts are single-byte characters; showpack treats them as Latin-1 so that any text an
// author types in that range survives the trip into the show and back out.
std::string latin1ToUtf8(std::string_view text);
// nullopt when the text holds a character outside Latin-1 or is not valid UTF-8.
std::optional<std::string> utf8ToLatin1(std::string_view text);

enum class ListingFormat { Text, Json };

// The archive must be open; the listing reads its tables and resolves every sound.
void printListing(ShowArchive& archive, std::ostream& out, ListingFormat format);

} // namespace showsaver
