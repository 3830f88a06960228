#pragma once
// What the fuzz targets share: the libFuzzer entry point they define, a quiet message handler,
// and a check that stops the run when an invariant breaks.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "model/PatchLayout.h"
#include "model/Report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The program's messages go nowhere: damaged input is what the targets are fed.
inline void SilenceMessages() {
    static const bool silenced = [] {
        SetMessageHandler([](const std::string&, MessageStyle) { return 1; });
        return true;
    }();
    (void)silenced;
}

// An invariant that must hold for every input; a broken one stops the run as a finding.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);           \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

// Whether every message of the image carries the checksum its address and data give: the sum of
// the address, the data and the checksum is a multiple of 128. Worked out here, byte by byte,
// rather than by the code under test.
inline bool ChecksumsAgree(std::span<const uint8_t, kPatchImageSize> image) {
    for (const ImageMessage& m : kImageMessages) {
        int sum = 0;
        for (int i = m.Address(); i <= m.Checksum(); ++i) sum += image[static_cast<size_t>(i)];
        if (sum % 128 != 0) return false;
    }
    return true;
}
