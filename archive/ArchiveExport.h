#pragma once
// Patches out of the archive into files: a bank of up to 202, or one single-patch file each, for
// the tool's export and the archive window's. Damaged patches are refused: written with fresh
// checksums they would look sound.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class Archive;

enum class ExportFailure {
    None,
    NoSuchPatch, // an id the archive doesn't hold (removed meanwhile)
    Damaged,     // a damaged patch among them
    TooMany,     // more than a bank holds
    WriteFailed, // the file system refused (errorNumber says why)
};

struct ExportResult {
    ExportFailure failure = ExportFailure::None;
    int64_t patch = 0;   // the patch that stopped it (NoSuchPatch, Damaged)
    int errorNumber = 0; // WriteFailed
    std::string path;    // WriteFailed: the file
    std::vector<std::string> written;
};

// A bank file of the patches in A1 onwards, the slots past them holding a fresh patch named
// "empty"; each image and the end message with deviceId. Written through the one safe writer.
ExportResult ExportBank(Archive& archive, std::span<const int64_t> ids, const std::string& path,
                        int deviceId);

// One single-patch file per patch in folder (made if need be), named after the patch, never over a
// file that is there: "Slapback.syx", "Slapback (2).syx".
ExportResult ExportEach(Archive& archive, std::span<const int64_t> ids, const std::string& folder,
                        int deviceId);

// The message for a failed export, in the program's words.
std::string ExportFailureText(const ExportResult& result);
