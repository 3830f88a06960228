/*
 * Turns raw controller bytes into parameter steps. ControllerDecoder parses one message at a time
 * and keeps, for each of the 16 channels, the NRPN number chosen by CC 99/98, whether an RPN (CC
 * 101/100) is chosen instead, and the last data entry MSB. ControllerLearner runs its own decoder:
 * pitch bend and NRPN data name their controller at once, while a plain Control Change is judged
 * from its values. ControllerBridge finds the first mapping that follows a message and keeps
 * per-mapping state in `states`, index-aligned with `setup.mappings`. It then computes the mapped
 * parameter's new step, either from a position or from a relative turn.
 */
#include "controllers/ControllerBridge.h"

#include <algorithm>

#include "controllers/ControllerTargets.h"
#include "model/VF1Param.h"

namespace {

// Full scale of a 14-bit value, 2^14 - 1; every 14-bit position below runs from 0 to this.
constexpr int kFull14 = 16383;
// The Control Changes of a channel's parameter numbers and their data.
constexpr int kDataEntryMsb = 6;
constexpr int kDataEntryLsb = 38;
constexpr int kIncrement = 96;
constexpr int kDecrement = 97;
constexpr int kNrpnLsb = 98;
constexpr int kNrpnMsb = 99;
constexpr int kRpnLsb = 100;
constexpr int kRpnMsb = 101;

// A 7-bit MSB alone spread over the 14-bit range, so that its top reaches the top.
int SpreadMsb(int msb) {
    // Maps 0..127 onto 0..16383 so that 127 gives exactly 16383; for example, 64 gives 64 * 16383
    // / 127 = 8256.
    return msb * kFull14 / 127;
}

// Accepts the values a relative encoder sends for 1 to 15 ticks either way; a value meaning zero
// ticks (64, or 0 in two's complement) is outside both bands.
bool InBand(int v, ControllerKind kind) {
    if (kind == ControllerKind::Relative64) return (v >= 49 && v <= 63) || (v >= 65 && v <= 79);
    return (v >= 1 && v <= 15) || (v >= 113 && v <= 127);
}

// Relative64 is offset by 64, so 63 gives -1 and 70 gives +6; two's complement wraps at 64, so 5
// gives +5, 127 gives -1 and 64 gives -64.
int Ticks(int value, ControllerKind kind) {
    if (kind == ControllerKind::Relative64) return value - 64;
    return value < 64 ? value : value - 128;
}

} // namespace

// ---- ControllerDecoder

ControllerMessage ControllerDecoder::Read(std::span<const uint8_t> bytes) {
    ControllerMessage m;
    // Data bytes without a status byte (running status) and system messages (0xF0 and up) come
    // back as Other.
    if (bytes.empty() || bytes[0] < 0x80 || bytes[0] >= 0xF0) return m;
    const int status = bytes[0] & 0xF0;
    // Channels are numbered 1..16 in the message; `channels` is indexed 0..15.
    m.channel = (bytes[0] & 0x0F) + 1;
    Channel& c = channels[static_cast<size_t>(m.channel - 1)];
    // Program Change carries one data byte, so it is the only type read from two bytes.
    if (status == 0xC0 && bytes.size() >= 2) {
        m.type = ControllerMessage::Type::ProgramChange;
        m.value = bytes[1] & 0x7F;
        return m;
    }
    if (bytes.size() < 3) return m;
    const int d1 = bytes[1] & 0x7F;
    const int d2 = bytes[2] & 0x7F;
    if (status == 0xE0) {
        m.type = ControllerMessage::Type::Bend;
        // Pitch bend sends its LSB first; for example, d1 0 with d2 64 gives 8192, the centre.
        m.value = d1 | (d2 << 7);
        return m;
    }
    if (status != 0xB0) return m;
    m.type = ControllerMessage::Type::ControlChange;
    m.number = d1;
    m.value = d2;
    // Taken before the switch, so it reflects the selection made by earlier messages, not this
    // one.
    const bool nrpn = c.selectMsb >= 0 && c.selectLsb >= 0 && !c.registered;
    switch (d1) {
    case kNrpnMsb:
    case kNrpnLsb:
        (d1 == kNrpnMsb ? c.selectMsb : c.selectLsb) = d2;
        // Choosing either NRPN half cancels an earlier RPN selection, so data entry is read as
        // NRPN again.
        c.registered = false;
        // 127/127 is the null parameter: nothing selected.
        if (c.selectMsb == 127 && c.selectLsb == 127) c.selectMsb = c.selectLsb = -1;
        m.type = ControllerMessage::Type::NrpnSelect;
        return m;
    case kRpnMsb:
    case kRpnLsb:
        // An RPN selection leaves the stored NRPN halves as they are; a later CC 99 or 98 clears
        // `registered` and brings them back into use.
        c.registered = true;
        m.type = ControllerMessage::Type::NrpnSelect;
        return m;
    default:
        break;
    }
    // Without a complete NRPN selection, data entry and increment/decrement stay plain Control
    // Changes under their own numbers.
    if (!nrpn) return m;
    // The two selection halves form the NRPN number; for example, MSB 7 and LSB 104 give 7 * 128 +
    // 104 = 1000.
    m.number = (c.selectMsb << 7) | c.selectLsb;
    if (d1 == kDataEntryMsb) {
        // The MSB is kept so that a later LSB can complete it; until then the value is the coarse,
        // spread MSB.
        c.dataMsb = d2;
        m.type = ControllerMessage::Type::NrpnData;
        m.value = SpreadMsb(d2);
        m.coarse = true;
    } else if (d1 == kDataEntryLsb) {
        m.type = ControllerMessage::Type::NrpnData;
        // The LSB joins the last MSB seen on this channel (0 if none has come); for example, MSB
        // 64 and LSB 0 give 8192.
        m.value = (c.dataMsb << 7) | d2;
    } else if (d1 == kIncrement || d1 == kDecrement) {
        m.type = ControllerMessage::Type::NrpnStep;
        m.value = d1 == kIncrement ? 1 : -1;
    } else {
        // Any other Control Change keeps its own number, replacing the NRPN number set above.
        m.number = d1;
    }
    return m;
}

// ---- ControllerLearner

std::optional<ControllerSource> ControllerLearner::Hear(std::span<const uint8_t> bytes, int64_t ms) {
    // Uses its own decoder, so NRPN selections heard while learning don't disturb the bridge's
    // decoder.
    const ControllerMessage m = decoder.Read(bytes);
    using Type = ControllerMessage::Type;
    switch (m.type) {
    case Type::Bend:
        // Bend and NRPN messages answer at once, even while a Control Change candidate is pending.
        return ControllerSource{ControllerKind::Bend, m.channel, 0};
    case Type::NrpnData:
    case Type::NrpnStep:
        return ControllerSource{ControllerKind::Nrpn, m.channel, m.number};
    case Type::ControlChange:
        break;
    default:
        return std::nullopt;
    }
    // The first Control Change fixes the channel and number that every later message is compared
    // against.
    if (!candidate) {
        candidate = ControllerSource{ControllerKind::Absolute, m.channel, m.number};
        values = {m.value};
        first = ms;
        return std::nullopt;
    }
    // While a candidate is pending, messages on other channels are ignored.
    if (candidate->channel != m.channel) return std::nullopt;
    // The LSB of a 14-bit pair follows its MSB, 32 above it.
    if (candidate->number < 32 && m.number == candidate->number + 32)
        return ControllerSource{ControllerKind::Cc14, m.channel, candidate->number};
    // Other Control Change numbers on the same channel are ignored.
    if (m.number != candidate->number) return std::nullopt;
    values.push_back(m.value);
    // The first value plus three more makes four, enough to tell a knob from an encoder without
    // waiting for the window.
    if (values.size() >= 4) return Decide();
    return std::nullopt;
}

std::optional<ControllerSource> ControllerLearner::Settle(int64_t ms) {
    // Returns nothing before the window that starts at the first message has elapsed.
    if (!candidate || ms < SettleAt()) return std::nullopt;
    return Decide();
}

ControllerSource ControllerLearner::Decide() const {
    ControllerSource source = *candidate;
    // An encoder says how far it turned, so a turn repeats a value; a knob's position changes with
    // every message it sends.
    bool repeats = false;
    // Only neighbouring values are compared; for example, 20, 21, 22, 23 has no repeat and stays
    // Absolute.
    for (size_t i = 1; i < values.size(); ++i) repeats = repeats || values[i] == values[i - 1];
    if (!repeats) return source;
    // A repeating stream becomes relative only if every value lies in that kind's band; for
    // example, 65, 65, 65 gives Relative64, 1, 1 gives Relative2c, and 50, 50, 100 stays Absolute.
    for (const ControllerKind kind : {ControllerKind::Relative64, ControllerKind::Relative2c})
        if (std::all_of(values.begin(), values.end(), [kind](int v) { return InBand(v, kind); })) {
            source.kind = kind;
            break;
        }
    return source;
}

// ---- ControllerBridge

ControllerBridge::ControllerBridge(ControllerSetup setup_) {
    SetSetup(std::move(setup_));
}

void ControllerBridge::SetSetup(ControllerSetup setup_) {
    setup = std::move(setup_);
    // Every mapping's state is reset whenever the setup changes, so `states[i]` always belongs to
    // `setup.mappings[i]`.
    states.assign(setup.mappings.size(), State{});
}

// Walks the mappings in order and returns the first that follows the message; `index` is left at
// that mapping's position, or at the mapping count when none follows.
const ControllerMapping* ControllerBridge::Follows(const ControllerMessage& m, size_t& index) const {
    using Type = ControllerMessage::Type;
    for (index = 0; index < setup.mappings.size(); ++index) {
        const ControllerSource& s = setup.mappings[index].source;
        if (s.channel != m.channel) continue;
        switch (m.type) {
        case Type::ControlChange:
            // A cc14 mapping follows its MSB number and the number 32 above it (cc14 7 follows CC
            // 7 and CC 39); absolute and relative mappings follow their exact number; NRPN and
            // bend mappings never follow a plain Control Change.
            if (s.kind == ControllerKind::Cc14 ? (m.number == s.number || m.number == s.number + 32)
                                               : (s.kind != ControllerKind::Nrpn && s.kind != ControllerKind::Bend &&
                                                  m.number == s.number))
                return &setup.mappings[index];
            break;
        case Type::Bend:
            if (s.kind == ControllerKind::Bend) return &setup.mappings[index];
            break;
        case Type::NrpnData:
        case Type::NrpnStep:
            if (s.kind == ControllerKind::Nrpn && s.number == m.number) return &setup.mappings[index];
            break;
        default:
            break;
        }
    }
    return nullptr;
}

ControllerHeard ControllerBridge::Hear(std::span<const uint8_t> bytes, int64_t ms, VF1Algorithm* patch) {
    using Type = ControllerMessage::Type;
    const ControllerMessage m = decoder.Read(bytes);
    ControllerHeard heard;
    size_t index = 0;
    heard.mapping = Follows(m, index);
    if (!heard.mapping) {
        // Unmapped NRPN selections, NRPN data, Program Changes and Control Changes all pass on
        // when pass-through is on; only Other is held back.
        heard.passOn = setup.passThrough && m.type != Type::Other;
        return heard;
    }
    State& state = states[index];
    VF1Param* param = patch ? FindTarget(*patch, heard.mapping->target) : nullptr;
    const ControllerSource& source = heard.mapping->source;
    // A 14-bit pair's MSB is kept for its LSB even while its parameter is not in the patch.
    if (source.kind == ControllerKind::Cc14 && m.number == source.number) state.msb = m.value;
    // Without a parameter in the patch, the result names the mapping but carries no edit.
    if (!param) return heard;

    const int steps = StepCount(*param);
    const int now = param->GetValueIndex();
    int next = now;
    switch (source.kind) {
    case ControllerKind::Absolute:
        // For example, with 5 steps, value 64 gives (2*64*4 + 127) / 254 = 2, the middle step.
        next = StepAtPosition(m.value, 127, steps);
        break;
    case ControllerKind::Cc14:
        // An MSB alone moves the parameter right away to a coarse position; the LSB then refines
        // it with the MSB that was stored.
        next = m.number == source.number ? StepAtPosition(SpreadMsb(m.value), kFull14, steps)
                                         : StepAtPosition((state.msb << 7) | m.value, kFull14, steps);
        break;
    case ControllerKind::Bend:
        next = StepAtPosition(m.value, kFull14, steps);
        break;
    case ControllerKind::Nrpn:
        // NRPN data gives a position; an NRPN increment or decrement falls through and is treated
        // as a one-tick turn.
        if (m.type == Type::NrpnData) {
            next = StepAtPosition(m.value, kFull14, steps);
            break;
        }
        [[fallthrough]];
    case ControllerKind::Relative64:
    case ControllerKind::Relative2c: {
        const int ticks = m.type == Type::NrpnStep ? m.value : Ticks(m.value, source.kind);
        // The gap since this mapping's last turn is -1 on the first turn, and is capped at 2^20 ms
        // so that it fits in an int.
        const int since = state.lastTurn < 0 ? -1 : static_cast<int>(std::min<int64_t>(ms - state.lastTurn, 1 << 20));
        state.lastTurn = ms;
        // A parameter whose value is not in its list (damaged data) turns from its first entry.
        next = StepAfterTurn(std::max(now, 0), ticks, steps, since);
        break;
    }
    }
    // The step index becomes the parameter's value; an edit is reported only when that value
    // differs, so repeating the same position edits nothing.
    const int value = param->ValueAt(next);
    if (value != param->GetValue()) heard.edit = ControllerEdit{param, value};
    return heard;
}
