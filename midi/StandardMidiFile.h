#pragma once
// The exclusive bytes of a Standard MIDI File (format 0 or 1): what a sequencer saved when it
// recorded a dump. Bytes in, bytes out, with a named failure where the file is not whole.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class SmfFailure {
    None,
    NotMidiFile,       // no "MThd" header chunk at the start
    UnsupportedFormat, // format 2 (independent patterns), or a header shorter than six bytes
    Truncated,         // a chunk, an event or a length runs past the end of the file
    BadEvent,          // a status byte no track may hold, or data with no running status before it
};

struct SmfContents {
    // The exclusive messages of every track in the order a player sends them: by time, events at
    // the same time in track order. Each F0 event as F0 and its bytes, each F7 event (a
    // continuation packet, or bytes sent as they are) as its bytes alone, so a dump split over
    // packets reads as the messages it was, and packets that another track's message came between
    // read as the broken messages a unit would receive.
    std::vector<uint8_t> exclusive;
    int format = 0;
    int tracks = 0;          // track chunks read
    int exclusiveEvents = 0; // F0 and F7 events among them
    // None, or what stopped the reading; what was read before it is kept above.
    SmfFailure failure = SmfFailure::None;
};

SmfContents ReadStandardMidiFile(std::span<const uint8_t> bytes);

// "not a MIDI file", "truncated MIDI file", ...: for the one line that says why a file was passed by.
std::string SmfFailureText(SmfFailure failure);
