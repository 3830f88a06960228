/*
 * Writes a Session as the line-by-line text form the header describes and reads it back, with
 * SessionBytes and ParseSession as the two ends. Byte arrays go out as uppercase hexadecimal
 * through Hex and come back through ReadHex, so only digits Hex writes parse. Labels and bank
 * names are cleaned on writing so that each stays on its own line. The reader rejects any count,
 * index or length outside the header's bounds, and fills a separate Session that replaces the
 * caller's only after the whole text through "end" has been read.
 */
#include "ui/editor/PatchSession.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "model/SysEx.h"

namespace {

// The first line must equal this exactly; getline drops only the newline, so a trailing carriage
// return or blank fails.
constexpr const char* kMagic = "Quellin session 1";
// A From text is a short label ("file", "edit", "A5", "1:B17").
constexpr size_t kMaxFromLength = 32;

// Two digits per byte, high half first: the byte 0x3C becomes "3C".
template <size_t N> std::string Hex(const std::array<uint8_t, N>& data) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(data.size() * 2);
    for (const uint8_t b : data) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Lowercase letters give -1, so "3c" is rejected.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly two characters per byte: a line one digit short or with a trailing blank fails.
template <size_t N> bool ReadHex(const std::string& text, std::array<uint8_t, N>& data) {
    if (text.size() != data.size() * 2) return false;
    for (size_t i = 0; i < data.size(); ++i) {
        const int hi = HexDigit(text[2 * i]);
        const int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        data[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

// A bank's name is the name of the file it came from, in the file system's characters.
constexpr size_t kMaxBankNameLength = 255;

// A bank's name stays on its line and within its length.
std::string CleanBankName(const std::string& name) {
    std::string clean;
    // The cast keeps bytes from 0x80 up out of the control-character test, so they pass unchanged;
    // only control characters and DEL, a newline among them, become '?'.
    for (const char c : name.substr(0, kMaxBankNameLength))
        clean += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return clean;
}

// A From text stays on its line and within its length.
std::string CleanFrom(const std::string& from) {
    std::string clean;
    // Stricter than bank names: anything outside printable ASCII becomes '?'.
    for (const char c : from.substr(0, kMaxFromLength)) clean += (c >= 0x20 && c < 0x7F) ? c : '?';
    return clean;
}

bool ReadLine(std::istringstream& in, std::string& line) {
    return static_cast<bool>(std::getline(in, line));
}

// "<word> <rest>": rest after exactly one blank.
bool Field(const std::string& line, const std::string& word, std::string& rest) {
    // The word must be followed by a blank, so "patch" does not match a line starting "patches".
    if (line.compare(0, word.size() + 1, word + ' ') != 0) return false;
    rest = line.substr(word.size() + 1);
    return true;
}

// A line of whole numbers after a word, nothing else: "<word> <n>..." with as many as numbers has.
bool Numbers(const std::string& line, const std::string& word, std::vector<long long*> numbers,
             std::string* rest) {
    std::istringstream in(line);
    std::string first;
    // Operator >> skips leading whitespace, so numbers may be separated by several blanks; only
    // the blank before the rest is counted exactly.
    if (!(in >> first) || first != word) return false;
    for (long long* n : numbers)
        if (!(in >> *n)) return false;
    if (rest == nullptr) {
        std::string trailing;
        // With no rest wanted, any further word fails the line.
        return !(in >> trailing);
    }
    // The rest after exactly one blank (a name may begin or end with blanks).
    if (in.get() != ' ' && !in.eof()) return false;
    std::getline(in, *rest);
    return true;
}

bool ReadBank(std::istringstream& in, const std::string& head, KeptBank& bank) {
    long long number = 0, slots = 0, changed = 0;
    std::string name;
    if (!Numbers(head, "bank", {&number, &slots, &changed}, &name)) return false;
    // Bank number 1 or 2, and no more changed slots than saved ones: "bank 2 3 1 Live" is followed
    // by three saved lines and one changed line.
    if ((number != 1 && number != 2) || slots < 0 || slots > kPatchCount || changed < 0 || changed > slots ||
        name.size() > kMaxBankNameLength)
        return false;
    bank.number = static_cast<int>(number);
    bank.name = name;
    std::string line, rest;
    bank.saved.resize(static_cast<size_t>(slots));
    for (PatchImage& image : bank.saved)
        if (!ReadLine(in, line) || !Field(line, "saved", rest) || !ReadHex(rest, image)) return false;
    for (long long i = 0; i < changed; ++i) {
        if (!ReadLine(in, line) || !Field(line, "changed", rest)) return false;
        const size_t blank = rest.find(' ');
        if (blank == std::string::npos) return false;
        long long slot = -1;
        // The slot is read again through Numbers, so "3x" fails on its trailing text, and it must
        // be below the bank's slot count.
        if (!Numbers("changed " + rest.substr(0, blank), "changed", {&slot}, nullptr) || slot < 0 ||
            slot >= slots)
            return false;
        PatchImage image{};
        if (!ReadHex(rest.substr(blank + 1), image)) return false;
        bank.changed.emplace_back(static_cast<int>(slot), image);
    }
    return true;
}

} // namespace

std::vector<uint8_t> SessionBytes(const Session& session) {
    std::string text = std::string(kMagic) + "\n";
    // current is written as held; the reader accepts any non-negative value when there are no
    // patches.
    text += "patches " + std::to_string(session.patches.size()) + " current " +
            std::to_string(session.current) + "\n";
    for (const SessionPatch& p : session.patches) {
        text += std::string("patch ") + (p.edited ? "1" : "0") + " " + CleanFrom(p.from) + "\n";
        text += "data " + Hex(p.data) + "\n";
        text += "stored " + Hex(p.stored) + "\n";
    }
    // The banks section is optional: the reader takes "end" directly after the last patch block.
    if (!session.banks.empty()) {
        text += "banks " + std::to_string(session.banks.size()) + "\n";
        for (const KeptBank& bank : session.banks) {
            text += "bank " + std::to_string(bank.number) + " " + std::to_string(bank.saved.size()) + " " +
                    std::to_string(bank.changed.size()) + " " + CleanBankName(bank.name) + "\n";
            for (const PatchImage& image : bank.saved) text += "saved " + Hex(image) + "\n";
            for (const auto& [slot, image] : bank.changed)
                text += "changed " + std::to_string(slot) + " " + Hex(image) + "\n";
        }
    }
    text += "end\n";
    return {text.begin(), text.end()};
}

bool ParseSession(std::span<const uint8_t> bytes, Session& session) {
    // The size is checked before the bytes are copied into a string.
    if (bytes.size() > kMaxSessionBytes) return false;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    if (!ReadLine(in, line) || line != kMagic) return false;
    if (!ReadLine(in, line)) return false;
    int count = -1;
    int current = -1;
    {
        std::istringstream head(line);
        std::string word1, word2;
        if (!(head >> word1 >> count >> word2 >> current) || word1 != "patches" || word2 != "current")
            return false;
        std::string trailing;
        if (head >> trailing) return false;
    }
    // current must name one of the patches, except with zero patches.
    if (count < 0 || count > kMaxSessionPatches || current < 0 || (count > 0 && current >= count))
        return false;
    Session read;
    read.current = current;
    for (int i = 0; i < count; ++i) {
        SessionPatch patch;
        std::string rest;
        // The rest must begin "0 " or "1 "; the From text after it may be empty, as in "patch 1 ".
        if (!ReadLine(in, line) || !Field(line, "patch", rest) || rest.size() < 2 ||
            (rest[0] != '0' && rest[0] != '1') || rest[1] != ' ')
            return false;
        patch.edited = rest[0] == '1';
        patch.from = rest.substr(2);
        // CleanFrom never writes a longer From, so a longer one is not this program's.
        if (patch.from.size() > kMaxFromLength) return false;
        if (!ReadLine(in, line) || !Field(line, "data", rest) || !ReadHex(rest, patch.data)) return false;
        if (!ReadLine(in, line) || !Field(line, "stored", rest) || !ReadHex(rest, patch.stored)) return false;
        read.patches.push_back(std::move(patch));
    }
    if (!ReadLine(in, line)) return false;
    // After the patches comes either "end" or a "banks <count>" line.
    if (line != "end") {
        long long banks = -1;
        if (!Numbers(line, "banks", {&banks}, nullptr) || banks < 0 || banks > kMaxSessionBanks) return false;
        for (long long i = 0; i < banks; ++i) {
            KeptBank bank;
            if (!ReadLine(in, line) || !ReadBank(in, line, bank)) return false;
            read.banks.push_back(std::move(bank));
        }
        // Lines after this final "end" are not read.
        if (!ReadLine(in, line) || line != "end") return false;
    }
    // Only here does the caller's session change; any earlier false leaves it as it was.
    session = std::move(read);
    return true;
}

std::string DefaultSessionFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // XDG_STATE_HOME counts only as an absolute path; an empty or relative value falls through to
    // HOME.
    if (state && *state == '/') return std::string(state) + "/quellin";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/state/quellin";
    return {};
}
