// The entry points the page's worker calls (embind). Files pass through the module's file system:
// the worker writes the author's files there and reads the packed show back.
#include "preview.h"
#include "show_bytes.h"

#include "picture/picture.h"
#include "toolkit/jpeg_turn.h"

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace showsaver::web {
namespace {

using emscripten::val;

// Texts cross as arrays of byte values: the show's texts are single bytes (Latin-1), which the
// page has checked and cut to 99 bytes.
void putText(TextField& field, const val& bytes) {
    field.fill('\0');
    const std::vector<int> values = emscripten::vecFromJSArray<int>(bytes);
    for (std::size_t i = 0; i < values.size() && i < TextFieldSize - 1; ++i)
        field[i] = static_cast<char>(values[i]);
}

val textBytes(const TextField& field) {
    val out = val::array();
    for (unsigned char c : fieldText(field))
        out.call<void>("push", int(c));
    return out;
}

val problem(const std::string& file, const std::string& what) {
    val out = val::object();
    out.set("file", file);
    out.set("problem", what);
    return out;
}

// description: {out, player ("" for none), texts: {name, title, about1, about2, about3} as byte
// arrays, flags: {preset, noSound, singleSound, waitForSound, noEnlarge}, settings: [18 numbers],
// pictures: [{path, png, sound: {path, midi} | null}]}. Answers null, or {file, problem}.
val pack(val description) {
    ShowContents show;
    show.playerPath = description["player"].as<std::string>();
    const val texts = description["texts"];
    putText(show.trailer.showName, texts["name"]);
    putText(show.trailer.title, texts["title"]);
    putText(show.trailer.aboutLine1, texts["about1"]);
    putText(show.trailer.aboutLine2, texts["about2"]);
    putText(show.trailer.aboutLine3, texts["about3"]);
    const val flags = description["flags"];
    show.trailer.presetFlag = flags["preset"].as<bool>() ? 1 : 0;
    show.trailer.noSoundFlag = flags["noSound"].as<bool>() ? 1 : 0;
    show.trailer.singleSoundFlag = flags["singleSound"].as<bool>() ? 1 : 0;
    show.trailer.waitForSoundFlag = flags["waitForSound"].as<bool>() ? 1 : 0;
    show.trailer.pictureFlags = flags["noEnlarge"].as<bool>() ? 1 : 0;
    const std::vector<int> settings = emscripten::vecFromJSArray<int>(description["settings"]);
    for (std::size_t i = 0; i < settings.size() && i < ShowSettings::FieldCount; ++i)
        show.preset.field(i) = settings[i];
    const val pictures = description["pictures"];
    const unsigned count = pictures["length"].as<unsigned>();
    for (unsigned i = 0; i < count; ++i) {
        const val p = pictures[i];
        ShowPicture picture;
        picture.path = p["path"].as<std::string>();
        picture.kind = p["png"].as<bool>() ? PictureKind::Png : PictureKind::Jpeg;
        const val sound = p["sound"];
        if (!sound.isNull() && !sound.isUndefined())
            picture.sound = ShowSound{sound["path"].as<std::string>(), sound["midi"].as<bool>()};
        show.pictures.push_back(std::move(picture));
    }
    if (auto error = packShow(show, description["out"].as<std::string>()))
        return problem(error->file, error->problem);
    return val::null();
}

// What a show holds: {playerLength, texts, flags, settings, pictures: [{offset, length, png,
// sound: {offset, length, midi} | null}]}, or {file, problem}.
val readShow(std::string path) {
    std::string error;
    const std::optional<ShowEntries> entries = readShowEntries(path, error);
    if (!entries)
        return problem(path, error);
    val out = val::object();
    out.set("playerLength", entries->playerLength);
    const ShowTrailer& t = entries->trailer;
    val texts = val::object();
    texts.set("name", textBytes(t.showName));
    texts.set("title", textBytes(t.title));
    texts.set("about1", textBytes(t.aboutLine1));
    texts.set("about2", textBytes(t.aboutLine2));
    texts.set("about3", textBytes(t.aboutLine3));
    out.set("texts", texts);
    val flags = val::object();
    flags.set("preset", t.presetFlag != 0);
    flags.set("noSound", t.noSoundFlag != 0);
    flags.set("singleSound", t.singleSoundFlag != 0);
    flags.set("waitForSound", t.waitForSoundFlag != 0);
    flags.set("noEnlarge", t.noEnlarge());
    out.set("flags", flags);
    val settings = val::array();
    for (std::size_t i = 0; i < ShowSettings::FieldCount; ++i)
        settings.call<void>("push", entries->settings.field(i));
    out.set("settings", settings);
    val pictures = val::array();
    for (const ShowEntries::Picture& p : entries->pictures) {
        val picture = val::object();
        picture.set("offset", p.range.offset);
        picture.set("length", p.range.length);
        picture.set("png", p.kind == PictureKind::Png);
        if (p.sound) {
            val sound = val::object();
            sound.set("offset", p.sound->offset);
            sound.set("length", p.sound->length);
            sound.set("midi", p.midi);
            picture.set("sound", sound);
        } else {
            picture.set("sound", val::null());
        }
        pictures.call<void>("push", picture);
    }
    out.set("pictures", pictures);
    return out;
}

// The kind of a file from its first bytes: "png", "jpeg", "wav", "midi" or "unknown".
std::string fileKind(std::string path) {
    std::uint8_t head[16] = {};
    std::size_t got = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    }
    return fileKindName(detectFileKind({head, got}));
}

// Whether the player decodes the picture: {width, height}, or null.
val decodePicture(std::string path, bool png) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return val::null();
    Picture picture;
    picture.load(png ? PictureKind::Png : PictureKind::Jpeg, f);
    std::fclose(f);
    if (picture.failed || !picture.pixels)
        return val::null();
    val size = val::object();
    size.set("width", picture.width);
    size.set("height", picture.height);
    return size;
}

// A JPEG that needs nothing but turning upright, turned without decoding it as showpack turns it
// (and closed by an end marker where the transform left none): the bytes, or null when the size
// does not allow an exact turn.
val turnJpeg(std::string path, int orientation) {
    std::vector<std::uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t block[65536];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;)
            bytes.insert(bytes.end(), block, block + got);
        std::fclose(f);
    }
    std::vector<std::uint8_t> turned = turnJpegLosslessly(bytes, orientation);
    if (turned.empty())
        return val::null();
    const std::size_t n = turned.size();
    if (n < 2 || turned[n - 2] != 0xFF || turned[n - 1] != 0xD9)
        turned.insert(turned.end(), {0xFF, 0xD9});
    return val::global("Uint8Array").new_(emscripten::typed_memory_view(turned.size(), turned.data()));
}

Preview& preview() {
    static Preview* one = new Preview;
    return *one;
}

bool previewStart(std::string path, int width, int height, int depth) {
    return preview().start({std::move(path), width, height, depth});
}
void previewEnd() {
    preview().end();
}
bool previewIdle() {
    return preview().idle();
}
void previewRequest(std::uint32_t time) {
    preview().request(time);
}
// kind: 0 key, 1 click, 2 mouse movement to (dx, dy) from the start position, 3 deactivation.
void previewInput(int kind, int dx, int dy) {
    preview().input(static_cast<headless::InputKind>(std::clamp(kind, 0, 3)), dx, dy);
}
// Where the page finds the frame: {serialAddress, frameAddress, frameBytes}.
val previewBuffers() {
    val out = val::object();
    out.set("serialAddress", reinterpret_cast<std::uintptr_t>(preview().frameSerial()));
    out.set("endAddress", reinterpret_cast<std::uintptr_t>(preview().endSerial()));
    out.set("frameAddress", reinterpret_cast<std::uintptr_t>(preview().frame()));
    out.set("frameBytes", preview().frameBytes());
    return out;
}
std::uint32_t previewFrameTime() {
    return preview().frameTime();
}
bool previewEnded() {
    return preview().ended();
}
std::string previewEvents() {
    return preview().takeEvents();
}

} // namespace

EMSCRIPTEN_BINDINGS(showsaver_web) {
    emscripten::function("pack", &pack);
    emscripten::function("readShow", &readShow);
    emscripten::function("fileKind", &fileKind);
    emscripten::function("decodePicture", &decodePicture);
    emscripten::function("turnJpeg", &turnJpeg);
    emscripten::function("previewStart", &previewStart);
    emscripten::function("previewEnd", &previewEnd);
    emscripten::function("previewIdle", &previewIdle);
    emscripten::function("previewRequest", &previewRequest);
    emscripten::function("previewInput", &previewInput);
    emscripten::function("previewBuffers", &previewBuffers);
    emscripten::function("previewFrameTime", &previewFrameTime);
    emscripten::function("previewEnded", &previewEnded);
    emscripten::function("previewEvents", &previewEvents);
}

} // namespace showsaver::web
