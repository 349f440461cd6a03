/*
 * Prints what an open show holds, either as aligned text for people or as one line of JSON, and
 * converts text between Latin-1 and UTF-8. printListing reads the tables first and then passes the
 * archive to one of two printers, which draw the trailer, the preset settings and one record per
 * picture from the same archive calls. Both send the show's texts through latin1ToUtf8, the JSON
 * printer by way of jsonString, which adds the escapes. utf8ToLatin1 goes the other way and is not
 * used by the printers.
 */
#include "showpack/show_listing.h"

#include "archive/show_archive.h"
#include "settings/show_settings.h"

#include <cstdio>
#include <ostream>

namespace showsaver {

// Cannot fail, since each Latin-1 byte is also the number of its Unicode character. The loop
// variable is unsigned so that bytes from 0x80 up are not taken for negative numbers, which would
// pass the ASCII test.
std::string latin1ToUtf8(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // Two bytes are enough for values up to 0xFF: the top two bits go into the first and
            // the low six into the second. 0xE9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<std::string> utf8ToLatin1(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // Only the lead bytes C2 and C3 give characters from 0x80 to 0xFF: C3 A9 becomes (3 <<
            // 6) | 0x29, which is 0xE9. C0 and C1 would be overlong forms and C4 upward lies
            // outside Latin-1, so these are refused, as is a lead byte at the end of the text.
            out += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            out += static_cast<char>(((c & 0x03) << 6) | (text[i + 1] & 0x3F));
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

namespace {

// Escaping works on the converted UTF-8 byte by byte. That is sound because each byte of a
// multi-byte character is 0x80 or more and so cannot match a quote, a backslash or a control
// character.
std::string jsonString(std::string_view latin1) {
    std::string out = "\"";
    for (char ch : latin1ToUtf8(latin1)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

const char* boolText(bool b) {
    return b ? "true" : "false";
}

// The object is put together by hand, so each list writes its comma before every item but the
// first. The tables must have been read already.
void printJson(ShowArchive& archive, std::ostream& out) {
    const ShowTrailer& t = archive.trailer();
    const ShowSettings preset = ShowSettings::fromStored(archive.presetBlock());
    out << "{\"fileSize\":" << archive.fileSize()
        << ",\"name\":" << jsonString(fieldText(t.showName))
        << ",\"title\":" << jsonString(fieldText(t.title)) << ",\"about\":["
        << jsonString(fieldText(t.aboutLine1)) << ',' << jsonString(fieldText(t.aboutLine2)) << ','
        << jsonString(fieldText(t.aboutLine3))
        << "],\"flags\":{\"noEnlarge\":" << boolText(t.noEnlarge())
        << ",\"preset\":" << boolText(t.presetFlag != 0)
        << ",\"noSound\":" << boolText(t.noSoundFlag != 0)
        << ",\"singleSound\":" << boolText(t.singleSoundFlag != 0)
        << ",\"waitForSound\":" << boolText(t.waitForSoundFlag != 0) << "},\"settings\":{";
    for (std::size_t i = 0; i < ShowSettings::FieldCount; ++i)
        out << (i ? "," : "") << '"' << settingNames[i] << "\":" << preset.field(i);
    out << "},\"storedPictureCount\":" << archive.storedPictureCount()
        << ",\"pictureCount\":" << archive.pictureCount() << ",\"pictures\":[";
    for (std::int32_t i = 0; i < archive.pictureCount(); ++i) {
        const std::uint32_t entry = archive.pictureEntry(i);
        const SoundRef sound = archive.locateSound(i);
        out << (i ? "," : "") << "{\"index\":" << i << ",\"offset\":" << (entry & OffsetMask)
            << ",\"kind\":\"" << ((entry & PngEntryBit) ? "png" : "jpeg") << "\",\"sound\":";
        // The key is written for each picture, with null for no sound, so a reader of the JSON
        // need not test whether it is there.
        if (sound.present())
            out << "{\"offset\":" << sound.offset << ",\"length\":" << sound.length
                << ",\"midi\":" << boolText(sound.midi) << '}';
        else
            out << "null";
        out << '}';
    }
    out << "]}\n";
}

void printText(ShowArchive& archive, std::ostream& out) {
    const ShowTrailer& t = archive.trailer();
    const ShowSettings preset = ShowSettings::fromStored(archive.presetBlock());
    out << "file size:      " << archive.fileSize() << " bytes\n"
        << "name:           " << latin1ToUtf8(fieldText(t.showName)) << '\n'
        << "title:          " << latin1ToUtf8(fieldText(t.title)) << '\n'
        << "about:          " << latin1ToUtf8(fieldText(t.aboutLine1)) << '\n'
        << "                " << latin1ToUtf8(fieldText(t.aboutLine2)) << '\n'
        << "                " << latin1ToUtf8(fieldText(t.aboutLine3)) << '\n'
        << "flags:          no-enlarge=" << t.noEnlarge() << " preset=" << (t.presetFlag != 0)
        << " no-sound=" << (t.noSoundFlag != 0) << " single-sound=" << (t.singleSoundFlag != 0)
        << " wait-for-sound=" << (t.waitForSoundFlag != 0) << '\n'
        << "settings:      ";
    for (std::size_t i = 0; i < ShowSettings::FieldCount; ++i)
        out << ' ' << settingNames[i] << '=' << preset.field(i);
    out << '\n'
        << "pictures:       " << archive.pictureCount() << " (stored count "
        << archive.storedPictureCount() << ")\n";
    for (std::int32_t i = 0; i < archive.pictureCount(); ++i) {
        const std::uint32_t entry = archive.pictureEntry(i);
        const SoundRef sound = archive.locateSound(i);
        // "png " is padded to the width of "jpeg" so that the offsets line up.
        out << "  " << i << ": " << ((entry & PngEntryBit) ? "png " : "jpeg") << " at "
            << (entry & OffsetMask);
        if (sound.present())
            out << ", " << (sound.midi ? "midi" : "wav") << " sound of " << sound.length
                << " bytes at " << sound.offset;
        else
            out << ", no sound";
        out << '\n';
    }
}

} // namespace

void printListing(ShowArchive& archive, std::ostream& out, ListingFormat format) {
    // Both printers use picture and sound entries, so the tables are read here, once, before
    // either of them runs.
    archive.readTables();
    if (format == ListingFormat::Json)
        printJson(archive, out);
    else
        printText(archive, out);
}

} // namespace showsaver
