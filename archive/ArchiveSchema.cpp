#include "archive/ArchiveSchema.h"

#include <array>

namespace {

// Version 1.
//
// A patch is its 388 bytes of patch data (in patch_data, so that the rows every query reads stay
// small), stored once. Beside them, for queries: the name (blanks
// at the end dropped), algorithm and category as the header half carries them; digest, a hash of
// the data, finds a patch by its content; sound, the same hash with the name left out, finds the
// same sound under other names; damaged: a checksum was wrong or the data builds no algorithm.
// layout names the patch's list of parameters (its algorithm and the modules its blocks show) and
// vals holds their stored values in that order; both are null for a patch that builds no
// algorithm. first_seen, last_seen and seen sum up its sightings. favourite, hidden and note are
// the user's.
//
// A layout: its hash, the algorithm, and words: the algorithm's name and the names of the blocks,
// what the text search finds a patch by besides its name, tags and note. layout_block lists the
// block names once more, for --block.
//
// A source: where sightings come from, a file (its absolute path) or a MIDI device (its name).
//
// A sighting: when (seconds since 1970), what (kind: found by an import, opened, received, saved,
// sent, made in the window), where (the source and a slot: 0..201, -1 the edit buffer, null none),
// and for a save or send of an edited patch, the patch it was opened as (for a made one, the patch
// it was made from). An import finds a patch in a file's slot
// once, however often the file is imported.
//
// patch_text: the text search, contentless (the texts are the rows' and the layouts'); its rowid
// is the patch's id.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE layout (
    id          INTEGER PRIMARY KEY,
    hash        INTEGER NOT NULL UNIQUE,
    algorithm   INTEGER NOT NULL,
    words       TEXT NOT NULL
);

CREATE TABLE layout_block (
    layout      INTEGER NOT NULL REFERENCES layout(id),
    position    INTEGER NOT NULL,
    name        TEXT NOT NULL COLLATE NOCASE,
    PRIMARY KEY (layout, position)
) WITHOUT ROWID;
CREATE INDEX layout_block_name ON layout_block(name);

CREATE TABLE patch (
    id          INTEGER PRIMARY KEY,
    digest      INTEGER NOT NULL,
    sound       INTEGER NOT NULL,
    name        TEXT NOT NULL,
    algorithm   INTEGER NOT NULL,
    category    INTEGER NOT NULL,
    damaged     INTEGER NOT NULL DEFAULT 0,
    layout      INTEGER REFERENCES layout(id),
    vals        BLOB,
    first_seen  INTEGER NOT NULL,
    last_seen   INTEGER NOT NULL,
    seen        INTEGER NOT NULL DEFAULT 0,
    favourite   INTEGER NOT NULL DEFAULT 0,
    hidden      INTEGER NOT NULL DEFAULT 0,
    note        TEXT NOT NULL DEFAULT ''
);
CREATE INDEX patch_digest ON patch(digest);
CREATE INDEX patch_sound ON patch(sound);
CREATE INDEX patch_name ON patch(name COLLATE NOCASE, id, damaged, hidden);

CREATE TABLE patch_data (
    id          INTEGER PRIMARY KEY REFERENCES patch(id),
    data        BLOB NOT NULL CHECK (length(data) = 388)
);
CREATE INDEX patch_algorithm ON patch(algorithm, layout);

CREATE TABLE source (
    id          INTEGER PRIMARY KEY,
    kind        INTEGER NOT NULL,
    text        TEXT NOT NULL,
    UNIQUE (kind, text)
);

CREATE TABLE sighting (
    id          INTEGER PRIMARY KEY,
    patch       INTEGER NOT NULL REFERENCES patch(id),
    at          INTEGER NOT NULL,
    kind        INTEGER NOT NULL,
    source      INTEGER REFERENCES source(id),
    slot        INTEGER,
    derived_from INTEGER REFERENCES patch(id)
);
CREATE INDEX sighting_patch ON sighting(patch);
CREATE INDEX sighting_source ON sighting(source);
CREATE INDEX sighting_derived ON sighting(derived_from) WHERE derived_from IS NOT NULL;
CREATE UNIQUE INDEX sighting_found_once ON sighting(patch, source, ifnull(slot, -2)) WHERE kind = 0;

CREATE TABLE tag (
    id          INTEGER PRIMARY KEY,
    name        TEXT NOT NULL UNIQUE COLLATE NOCASE
);

CREATE TABLE patch_tag (
    patch       INTEGER NOT NULL REFERENCES patch(id),
    tag         INTEGER NOT NULL REFERENCES tag(id),
    PRIMARY KEY (patch, tag)
) WITHOUT ROWID;
CREATE INDEX patch_tag_tag ON patch_tag(tag);

CREATE VIRTUAL TABLE patch_text USING fts5(
    name, tags, note, words,
    content = '',
    tokenize = 'unicode61 remove_diacritics 2',
    prefix = '1 2 3'
);
)sql";

constexpr std::array<const char*, 1> kMigrations{kVersion1};

} // namespace

std::span<const char* const> ArchiveMigrations() {
    return kMigrations;
}
