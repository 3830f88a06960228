// Any bytes as a Standard MIDI File: the reader stops at the end of the bytes whatever their
// lengths say, gives no more exclusive bytes than the file holds, and what it gives reads as a run
// of messages.

#include "midi/MessageRun.h"
#include "midi/StandardMidiFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SilenceMessages();
    const SmfContents contents = ReadStandardMidiFile(std::span<const uint8_t>(data, size));
    // Each exclusive event has at least its status byte, which becomes the F0 it stands for.
    FUZZ_CHECK(contents.exclusive.size() <= size);
    FUZZ_CHECK(contents.format == 0 || contents.format == 1 || contents.failure != SmfFailure::None);
    FUZZ_CHECK(contents.failure != SmfFailure::None || (size >= 14 && contents.exclusiveEvents >= 0));
    if (contents.failure == SmfFailure::NotMidiFile) FUZZ_CHECK(contents.exclusive.empty());
    const MessageRun run = ReadMessageRun(contents.exclusive);
    FUZZ_CHECK(run.patches.size() <= static_cast<size_t>(run.messages));
    return 0;
}
