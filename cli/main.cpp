// quellin-cli: the patch model, banks and (with a MIDI port) the unit, from the command line.

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/ArchiveCommands.h"
#include "cli/CliSupport.h"
#include "cli/DesignCommands.h"
#include "cli/EmulatorCommand.h"
#include "cli/FileCommands.h"
#include "cli/FindCommand.h"
#include "cli/GlobalCommands.h"
#include "cli/LfoCommand.h"
#include "cli/MapCommands.h"
#include "cli/NumberOptions.h"
#include "cli/PortCommands.h"
#include "cli/TransferCommands.h"
#include "midi/VF1MIDI.h"
#include "midi/VF1Settings.h"
#include "model/FileIO.h"
#include "model/GlobalRecord.h"
#include "model/Report.h"
#include "model/SysEx.h"
#include "model/tables/AlgorithmInfo.h"

namespace {

// Device indexes on the command line; no machine has that many MIDI ports.
constexpr int kMaxDeviceIndex = 999;
// What a wait for the unit may be given, in seconds: from a millisecond to a day.
constexpr double kMinTimeout = 0.001;
// 86400 is 24 × 60 × 60, the seconds in a day. AddSeconds takes both bounds for every --timeout
// and for lfo's --seconds.
constexpr double kMaxTimeout = 86400;

// Slot names A1..A101 and B1..B101.
struct SlotValidator : public CLI::Validator {
    // CLI11 runs func_ on each value. An empty string means the value is accepted, and any other
    // string is the error it prints. A value such as C5, for which SlotFromName gives a negative
    // number, is refused while parsing, before any command runs.
    SlotValidator() {
        name_ = "SLOT";
        func_ = [](const std::string& text) {
            return SlotFromName(text.c_str()) < 0 ? std::string("slots are A1..A101 and B1..B101: ") + text
                                                  : std::string();
        };
    }
};

// An empty string stands for a slot option that was not given and becomes -1. Every slot option is
// checked by SlotValidator, so any other text reaching here is a name SlotFromName accepts.
int Slot(const std::string& text) {
    return text.empty() ? -1 : SlotFromName(text.c_str());
}

// The options that choose the unit's ports and device ID, given before the command.
struct GlobalOptions {
    // Starts at 0, which is also a valid ID. So a command that must know whether --device-id was
    // given asks its CLI11 option, as find does.
    int deviceId = 0;
    // -1 means no --out index was given. --out and --out-name exclude each other, so at most one
    // of outIndex and outName is set. The same holds for the In pair.
    int outIndex = -1;
    int inIndex = -1;
    std::string outName;
    std::string inName;
    // Empty unless --settings was given. Run hands it to VF1Settings::Locate only after parsing.
    std::string settings;
    // Set by the flag given before the command. DamagedFrom ORs it with the chosen command's own
    // flag.
    bool acceptDamaged = false;
    std::string archive;

    // Packs the choice in the order PortOptions takes it: Out index and name, In index and name,
    // then the device ID.
    PortOptions Ports() const { return {outIndex, outName, inIndex, inName, deviceId}; }
};

// --accept-damaged, on every command that reads patches from files, and before the command.
void AddAcceptDamaged(CLI::App* command, bool& flag) {
    // Each call adds a separate flag to the App it is given. So the app and every subcommand that
    // reads patch files carry their own --accept-damaged.
    command->add_flag("--accept-damaged", flag,
                      "Take patches whose checksums are wrong all the same (the damage is still named; what "
                      "is written carries fresh checksums)");
}

Damaged DamagedFrom(const GlobalOptions& global, bool accept) {
    // Either place turns acceptance on: "--accept-damaged show x" and "show x --accept-damaged"
    // both give Damaged::Accept. Damage is refused only when neither flag is given.
    return global.acceptDamaged || accept ? Damaged::Accept : Damaged::Refuse;
}

// What a command group gives main: the exit status of its command that was chosen, or nothing
// when the command line chose none of its commands. The options it parsed into live as long as it.
using Runner = std::function<std::optional<int>()>;

std::shared_ptr<GlobalOptions> AddGlobalOptions(CLI::App& app) {
    // On the heap and shared, because CLI11 binds the options below to these fields by reference,
    // and every runner reads them after parsing, long after this function has returned.
    auto global = std::make_shared<GlobalOptions>();
    AddWholeNumber(&app, "--device-id", global->deviceId, 0, 31, "The unit's device ID (0..31)");
    // The returned Option is kept so that --out-name can exclude it. Giving both is a parse error.
    auto* outOpt = AddWholeNumber(&app, "--out", global->outIndex, 0, kMaxDeviceIndex,
                                  "MIDI Out device index (see 'ports')");
    app.add_option("--out-name", global->outName, "First MIDI Out device whose name contains TEXT")
        ->excludes(outOpt);
    auto* inOpt = AddWholeNumber(&app, "--in", global->inIndex, 0, kMaxDeviceIndex,
                                 "MIDI In device index (see 'ports')");
    app.add_option("--in-name", global->inName, "First MIDI In device whose name contains TEXT")
        ->excludes(inOpt);
    app.add_option("--settings", global->settings,
                   "settings.cfg to take the ports from (default: ./settings.cfg if there is one, else "
                   "$XDG_CONFIG_HOME/quellin/settings.cfg)");
    // The app-level flag. The subcommands each get one more of their own below.
    AddAcceptDamaged(&app, global->acceptDamaged);
    app.add_option("--archive", global->archive,
                   "The patch archive (default: $XDG_DATA_HOME/quellin/archive.db, else "
                   "~/.local/share/quellin/archive.db)");
    // QUELLIN_VERSION is joined to the literal by adjacent string concatenation, so it has to
    // expand to a string literal.
    app.set_version_flag("--version", "quellin-cli " QUELLIN_VERSION);
    return global;
}

// new, show, set and diff: single patches on disk.
Runner AddPatchCommands(CLI::App& app, std::shared_ptr<const GlobalOptions> global) {
    // One struct serves new, show, set and diff. CLI11 parses just one command, so the fields of
    // the others stay at their defaults, and a single accept flag can be shared.
    struct Options {
        NewOptions fresh;
        std::string showPath, showSlot;
        bool showJson = false;
        SetOptions set;
        std::string setSlot;
        std::string diffA, diffB, diffSlotA, diffSlotB;
        bool accept = false;
    };
    // The returned lambda copies this pointer, keeping the fields CLI11 writes into alive through
    // parsing and the run.
    auto o = std::make_shared<Options>();
    // check takes a Validator by value, so this one object serves every slot option of the group.
    const SlotValidator slotName;

    auto* fresh = app.add_subcommand("new", "Write a fresh patch of an algorithm as a single-patch file");
    // The upper bound comes from kAlgorithmCount, so the range follows the algorithm table.
    AddWholeNumber(fresh, "--algorithm", o->fresh.algorithm, 0, kAlgorithmCount - 1,
                   "Algorithm number (0..36)")
        ->required();
    fresh->add_option(
        "--name", o->fresh.name,
        "Patch name: up to 13 characters from blank to '}', as the window's name box takes them");
    AddWholeNumber(fresh, "--category", o->fresh.category, 0, kCategoryCount - 1,
                   "Category (0..13); default: the algorithm's");
    // Kept to learn, after parsing, whether --device-id was given after new.
    auto* freshDevice =
        AddWholeNumber(fresh, "--device-id", o->fresh.deviceId, 0, 31, "Device ID written (0..31)");
    fresh->add_option("-o,--output", o->fresh.output, "Output file")->required();

    auto* show = app.add_subcommand("show", "Show a patch file, or one slot of a bank");
    show->add_option("file", o->showPath, "Single-patch or bank file")->required();
    show->add_option("--slot", o->showSlot, "Bank slot (A1..B101)")->check(slotName);
    show->add_flag("--json", o->showJson, "Print JSON");
    AddAcceptDamaged(show, o->accept);

    auto* set = app.add_subcommand("set", "Change parameters and write a single-patch file");
    set->add_option("input", o->set.input, "Single-patch or bank file")->required();
    set->add_option("-o,--output", o->set.output, "Output file")->required();
    set->add_option("--slot", o->setSlot, "Bank slot (A1..B101)")->check(slotName);
    auto* setDevice = AddWholeNumber(set, "--device-id", o->set.deviceId, 0, 31, "Device ID written (0..31)");
    set->add_option("assignments", o->set.assignments,
                    "B:P=V (V a stored value or a \"text\"), name=TEXT, category=C")
        ->required();
    AddAcceptDamaged(set, o->accept);

    auto* diff = app.add_subcommand("diff", "Compare two patches (exit 3 when they differ)");
    diff->add_option("a", o->diffA, "First file")->required();
    diff->add_option("b", o->diffB, "Second file")->required();
    diff->add_option("--slot-a", o->diffSlotA, "Bank slot of the first file")->check(slotName);
    diff->add_option("--slot-b", o->diffSlotB, "Bank slot of the second file")->check(slotName);
    AddAcceptDamaged(diff, o->accept);

    // The [=] lambda copies the shared pointers and the App and Option pointers. It reads the
    // parsed values when main calls it, not when it was built.
    return [=]() -> std::optional<int> {
        // True only when new was parsed. new reads no patch file, so it is handled before the
        // damage choice is worked out.
        if (*fresh) {
            // --device-id may stand before the command or after it.
            if (!*freshDevice) o->fresh.deviceId = global->deviceId;
            // Example: "--device-id 5 new ..." writes ID 5, while "new ... --device-id 7" writes 7
            // whatever stood before the command.
            return RunNew(o->fresh);
        }
        const Damaged damaged = DamagedFrom(*global, o->accept);
        if (*show) return RunShow(o->showPath, Slot(o->showSlot), o->showJson, damaged);
        if (*set) {
            // RunSet reads everything from one struct, so the device ID, the slot and the damage
            // choice are filled in just before it is called.
            if (!*setDevice) o->set.deviceId = global->deviceId;
            o->set.slot = Slot(o->setSlot);
            o->set.damaged = damaged;
            return RunSet(o->set);
        }
        if (*diff) return RunDiff(o->diffA, Slot(o->diffSlotA), o->diffB, Slot(o->diffSlotB), damaged);
        // Reached when the chosen command belongs to another group. main then asks the next
        // runner.
        return std::nullopt;
    };
}

// bank list, extract, put and repair: bank files on disk.
Runner AddBankCommands(CLI::App& app, std::shared_ptr<const GlobalOptions> global) {
    struct Options {
        // path, slot and output are shared by list, extract, put and repair; only the subcommand
        // that was parsed fills them.
        std::string path, slot, output, patch, fill;
        bool json = false;
        bool accept = false;
    };
    auto o = std::make_shared<Options>();
    const SlotValidator slotName;

    auto* bank = app.add_subcommand("bank", "Bank files: list, extract, put, repair");
    // With a count of 1, CLI11 requires exactly one of list, extract, put and repair. A bare
    // "bank" is a parse error and never reaches the runner.
    bank->require_subcommand(1);
    // 202 is the two halves A1..A101 and B1..B101.
    auto* list = bank->add_subcommand("list", "List the 202 slots of a bank");
    list->add_option("bank", o->path, "Bank file")->required();
    list->add_flag("--json", o->json, "Print JSON");
    auto* extract = bank->add_subcommand("extract", "Write one slot as a single-patch file");
    extract->add_option("bank", o->path, "Bank file")->required();
    extract->add_option("slot", o->slot, "Slot (A1..B101)")->required()->check(slotName);
    extract->add_option("-o,--output", o->output, "Output file")->required();
    auto* put = bank->add_subcommand("put", "Replace one slot with a single-patch file");
    put->add_option("bank", o->path, "Bank file")->required();
    put->add_option("slot", o->slot, "Slot (A1..B101)")->required()->check(slotName);
    put->add_option("patch", o->patch, "Single-patch file")->required();
    put->add_option("-o,--output", o->output, "Output bank file")->required();
    auto* repair = bank->add_subcommand("repair", "Load a bank with salvage and write it whole");
    repair->add_option("bank", o->path, "Bank file")->required();
    repair->add_option("-o,--output", o->output, "Output bank file")->required();
    repair->add_option("--fill", o->fill, "Single-patch file for the empty slots");
    for (CLI::App* command : {list, extract, put, repair}) AddAcceptDamaged(command, o->accept);

    return [=]() -> std::optional<int> {
        const Damaged damaged = DamagedFrom(*global, o->accept);
        if (*list) return RunBankList(o->path, o->json, damaged);
        // The bank commands have no --device-id of their own. The ID written is the one given
        // before the command, or 0 when none was.
        if (*extract) return RunBankExtract(o->path, Slot(o->slot), o->output, global->deviceId, damaged);
        if (*put) return RunBankPut(o->path, Slot(o->slot), o->patch, o->output, global->deviceId, damaged);
        if (*repair) return RunBankRepair(o->path, o->output, o->fill, global->deviceId, damaged);
        return std::nullopt;
    };
}

// mutate, morph and breed: sound design on single patches.
Runner AddDesignCommands(CLI::App& app, std::shared_ptr<const GlobalOptions> global) {
    struct Options {
        MutateCommandOptions mutate;
        std::string mutateSlot;
        MorphCommandOptions morph;
        std::string morphSlotA, morphSlotB;
        BreedCommandOptions breed;
        bool accept = false;
    };
    auto o = std::make_shared<Options>();
    // Set before --amount binds to the field, so this value stays when breed is run without
    // --amount.
    o->breed.amount = kDefaultBreedAmount;
    const SlotValidator slotName;
    // What mutate and breed may not touch, and the seed that makes a result again.
    auto addLocks = [](CLI::App* command, LockOptions& locks, std::optional<int>& seed) {
        command->add_option("--lock", locks.blocks, "A block that never changes (repeatable)")
            ->type_name("K");
        // --unlock values other than master and fx-on-off are refused while parsing. --lock has no
        // check here.
        command
            ->add_option("--unlock", locks.unlocks,
                         "Let change: master (the Master block), fx-on-off (the blocks' FX On/Off)")
            ->check(CLI::IsMember({"master", "fx-on-off"}));
        // The seed is a std::optional, left empty when --seed is not given.
        AddWholeNumber(command, "--seed", seed, 0, kMaxSeed,
                       "The same seed gives the same patch (default: drawn and printed)");
    };

    auto* mutate =
        app.add_subcommand("mutate", "Change a patch by an amount and write it as a single-patch file");
    mutate->add_option("file", o->mutate.input, "Single-patch or bank file")->required();
    mutate->add_option("--slot", o->mutateSlot, "Bank slot (A1..B101)")->check(slotName);
    // mutate needs an amount of at least 1, while breed's may be 0.
    AddWholeNumber(mutate, "--amount", o->mutate.amount, 1, 100, "How far, 1..100 %")->required();
    mutate->add_option("--block", o->mutate.block, "The one block to change (default: the whole patch)")
        ->type_name("K");
    addLocks(mutate, o->mutate.locks, o->mutate.seed);
    auto* mutateDevice =
        AddWholeNumber(mutate, "--device-id", o->mutate.deviceId, 0, 31, "Device ID written (0..31)");
    mutate->add_option("-o,--output", o->mutate.output, "Output file")->required();

    auto* morph =
        app.add_subcommand("morph", "Move a patch toward a second one of its algorithm and write it");
    morph->add_option("a", o->morph.a, "The patch that moves")->required();
    morph->add_option("b", o->morph.b, "The patch it moves toward")->required();
    morph->add_option("--slot-a", o->morphSlotA, "Bank slot of the first file")->check(slotName);
    morph->add_option("--slot-b", o->morphSlotB, "Bank slot of the second file")->check(slotName);
    AddFraction(morph, "--at", o->morph.at, "How far toward the second, 0..1")->required();
    auto* morphDevice =
        AddWholeNumber(morph, "--device-id", o->morph.deviceId, 0, 31, "Device ID written (0..31)");
    morph->add_option("-o,--output", o->morph.output, "Output file")->required();

    auto* breed = app.add_subcommand(
        "breed", "Cross patches of one algorithm block by block, mutate the child, write it");
    breed->add_option("parents", o->breed.parents, "Single-patch files, the first the child's base")
        ->required();
    AddWholeNumber(breed, "--amount", o->breed.amount, 0, 100,
                   "The mutation after the crossover, 0..100 % (default 10)");
    addLocks(breed, o->breed.locks, o->breed.seed);
    auto* breedDevice =
        AddWholeNumber(breed, "--device-id", o->breed.deviceId, 0, 31, "Device ID written (0..31)");
    breed->add_option("-o,--output", o->breed.output, "Output file")->required();
    for (CLI::App* command : {mutate, morph, breed}) AddAcceptDamaged(command, o->accept);

    return [=]() -> std::optional<int> {
        const bool accept = DamagedFrom(*global, o->accept) == Damaged::Accept;
        // Written into all three option sets before the branch, since only the command that runs
        // reads its copy.
        o->mutate.acceptDamaged = o->morph.acceptDamaged = o->breed.acceptDamaged = accept;
        // --device-id may stand before the command or after it.
        if (*mutate) {
            if (!*mutateDevice) o->mutate.deviceId = global->deviceId;
            o->mutate.slot = Slot(o->mutateSlot);
            return RunMutate(o->mutate);
        }
        if (*morph) {
            if (!*morphDevice) o->morph.deviceId = global->deviceId;
            // -1 for either side means that file is read without a slot.
            o->morph.slotA = Slot(o->morphSlotA);
            o->morph.slotB = Slot(o->morphSlotB);
            return RunMorph(o->morph);
        }
        if (*breed) {
            // breed has no slot options; its parents are given as single-patch files.
            if (!*breedDevice) o->breed.deviceId = global->deviceId;
            return RunBreed(o->breed);
        }
        return std::nullopt;
    };
}

// ports, send-patch, request-patch, send-bank, receive-bank, get-global and set-global: the unit
// over MIDI.
Runner AddDeviceCommands(CLI::App& app, std::shared_ptr<const GlobalOptions> global) {
    struct Options {
        std::string patchPath, patchTo, patchFrom, requestOut, bankFile, receiveOut;
        // Seconds. AddSeconds takes given values in kMinTimeout..kMaxTimeout.
        double requestTimeout = 10;
        // A bank dump gets twelve times the default wait of a single patch: 120 s against 10 s.
        double bankTimeout = 120;
        bool globalJson = false;
        GlobalChanges changes;
        bool accept = false;
    };
    auto o = std::make_shared<Options>();

    auto* ports = app.add_subcommand("ports", "List the MIDI Out and In devices with their indexes");
    auto* sendPatch =
        app.add_subcommand("send-patch", "Send a patch file to the unit's edit buffer or a slot");
    sendPatch->add_option("file", o->patchPath, "Single-patch file")->required();
    sendPatch->add_option("--to", o->patchTo, "edit (default) or a slot A1..B101");
    auto* requestPatch = app.add_subcommand("request-patch", "Request a patch from the unit and save it");
    requestPatch->add_option("--from", o->patchFrom, "edit (default) or a slot A1..B101");
    requestPatch->add_option("-o,--output", o->requestOut, "Output file")->required();
    AddSeconds(requestPatch, "--timeout", o->requestTimeout, kMinTimeout, kMaxTimeout,
               "Seconds to wait (default 10)");
    auto* sendBank = app.add_subcommand("send-bank", "Send a bank file to the unit");
    sendBank->add_option("bank", o->bankFile, "Bank file")->required();
    for (CLI::App* command : {sendPatch, sendBank}) AddAcceptDamaged(command, o->accept);
    auto* receiveBank = app.add_subcommand("receive-bank", "Receive a bank dump started on the unit");
    receiveBank->add_option("-o,--output", o->receiveOut, "Output bank file")->required();
    AddSeconds(receiveBank, "--timeout", o->bankTimeout, kMinTimeout, kMaxTimeout,
               "Seconds to wait (default 120)");
    auto* getGlobal = app.add_subcommand("get-global", "Read the unit's global settings");
    getGlobal->add_flag("--json", o->globalJson, "Print JSON");
    auto* setGlobal = app.add_subcommand("set-global", "Change the unit's global settings (the others stay)");
    // A reference into the heap Options. The --tempo callback captures it by reference, which
    // stays valid because the returned runner keeps o alive.
    GlobalChanges& changes = o->changes;
    using Global = GlobalRecord;
    AddWholeNumber(setGlobal, "--out-level", changes.outLevel, 0, Global::kMaxLevel,
                   "0..100 (shown as twice that in %)");
    AddWholeNumber(setGlobal, "--ns-threshold", changes.nsThreshold, 0, Global::kMaxThreshold,
                   "0..40 (shown as value - 20 dB)");
    AddWholeNumber(setGlobal, "--reverb-level", changes.reverbLevel, 0, Global::kMaxLevel, "0..100");
    AddWholeNumber(setGlobal, "--output", changes.output, 0, Global::kOutputCount - 1, "Output type 0..4");
    setGlobal
        ->add_option_function<std::string>(
            "--tempo",
            [&changes](const std::string& text) {
                // Only exactly midi or MIDI. Another spelling such as Midi falls through to the
                // number parser and is refused.
                if (text == "midi" || text == "MIDI") {
                    changes.tempo = Global::kTempoFollowsMidi;
                    return;
                }
                // ParseWholeNumber gives an empty result for text that is not a whole number in
                // kMinTempo..kMaxTempo. The check below turns that into a CLI11 ValidationError,
                // which Run reports as a usage error.
                changes.tempo = ParseWholeNumber(text, Global::kMinTempo, Global::kMaxTempo);
                if (!changes.tempo)
                    throw CLI::ValidationError("--tempo",
                                               text + " is not a tempo: a whole number from 40 to 250, "
                                                      "or midi");
            },
            "40..250 BPM, or midi")
        ->type_name("BPM");
    AddWholeNumber(setGlobal, "--direct-mix", changes.directMix, 0, Global::kDirectMixCount - 1,
                   "0 Off, 1 Patch");

    return [=]() -> std::optional<int> {
        // Built before the branches, though ports does not use it.
        const PortOptions options = global->Ports();
        // ports reads no file and no option of this group, so it is handled before the damage
        // choice.
        if (*ports) return RunPorts();
        const Damaged damaged = DamagedFrom(*global, o->accept);
        // VF1MIDI::Instance is reached only in the branch that runs, so nothing here touches MIDI
        // when another group's command was chosen.
        if (*sendPatch) return RunSendPatch(VF1MIDI::Instance(), options, o->patchPath, o->patchTo, damaged);
        // request-patch and receive-bank read no patch files, so they take no damage choice.
        if (*requestPatch)
            return RunRequestPatch(VF1MIDI::Instance(), options, o->patchFrom, o->requestOut,
                                   o->requestTimeout);
        if (*sendBank) return RunSendBank(VF1MIDI::Instance(), options, o->bankFile, damaged);
        if (*receiveBank) return RunReceiveBank(VF1MIDI::Instance(), options, o->receiveOut, o->bankTimeout);
        if (*getGlobal) return RunGetGlobal(VF1MIDI::Instance(), options, o->globalJson);
        if (*setGlobal) return RunSetGlobal(VF1MIDI::Instance(), options, o->changes);
        return std::nullopt;
    };
}

// emulate: a stand-in for the unit on a virtual MIDI port.
Runner AddEmulateCommand(CLI::App& app, std::shared_ptr<const GlobalOptions> global) {
    auto o = std::make_shared<EmulateOptions>();
    auto* emulate = app.add_subcommand("emulate", "Stand in for the unit on a virtual MIDI port");
    emulate->add_option("--api", o->api, "jack or alsa (default: the first that works)")
        ->check(CLI::IsMember({"jack", "alsa"}));
    emulate->add_option("--port-name", o->portName, "Client name of the ports");
    emulate->add_option("--bank", o->bank, "Bank file to start the memory from");
    emulate->add_option("--save", o->save, "Write the memory as a bank file at exit");
    emulate->add_flag("--fast", o->fast, "Answer as fast as the transport carries, not at MIDI speed");
    AddAcceptDamaged(emulate, o->acceptDamaged);
    // The emulator's ID comes only from this option; the --device-id given before the command is
    // not used.
    AddWholeNumber(emulate, "--device-id", o->deviceId, 0, 31, "The device ID the unit answers on (default 0)");
    AddWholeNumber(emulate, "--reply-delay", o->replyDelayMs, 0, 10000,
                   "Milliseconds the unit takes before it answers a request, as a busy unit (default 0)");

    return [=]() -> std::optional<int> {
        // Written on every call, whether or not emulate was chosen. Only RunEmulate reads it.
        o->acceptDamaged = o->acceptDamaged || global->acceptDamaged;
        if (*emulate) return RunEmulate(*o);
        return std::nullopt;
    };
}

// lfo: the MIDI LFO on the Out device, checked as the LFO panel checks its fields.
Runner AddLfoCommand(CLI::App& app, std::shared_ptr<const GlobalOptions> global) {
    auto o = std::make_shared<LfoOptions>();
    auto* lfo =
        app.add_subcommand("lfo", "Run the MIDI LFO on the MIDI Out device until --seconds or Ctrl+C");
    lfo->add_option("--wave", o->wave, "sine (default), triangle, square, saw-up or saw-down")
        ->check(CLI::IsMember({"sine", "triangle", "square", "saw-up", "saw-down"}));
    AddWholeNumber(lfo, "--channel", o->channel, 1, 16, "MIDI channel 1..16 (default 1)");
    AddWholeNumber(lfo, "--cc", o->controller, 1, 95, "Controller number 1..95 (default 1)");
    // --rate and --tempo are plain options with no range check here; their ranges are only named
    // in the help.
    auto* rate = lfo->add_option("--rate", o->rate, "Hz, 0.01..10 (default 0.1)");
    // --tempo excludes --rate. --clock-in excludes both, and --time-sig and --cycles exclude
    // --rate, so any of them combined with --rate is a parse error.
    auto* tempo = lfo->add_option("--tempo", o->tempo, "BPM, 50..250 (default 120): the rate from the tempo")
                      ->excludes(rate);
    lfo->add_option("--clock-in", o->clockIn,
                    "Follow the MIDI clock on this MIDI In device (index or name, as --in): the cycle is "
                    "its share of the bar, at the tempo heard")
        ->type_name("DEVICE")
        ->excludes(rate)
        ->excludes(tempo);
    lfo->add_option("--time-sig", o->timeSig, "2/4, 3/4, 4/4 (default) or 5/4")->excludes(rate);
    AddWholeNumber(lfo, "--cycles", o->cycles, 1, 16, "Cycles per bar 1..16 (default 1)")->excludes(rate);
    AddSeconds(lfo, "--seconds", o->seconds, kMinTimeout, kMaxTimeout,
               "Stop after this many seconds (default: at Ctrl+C)");

    return [=]() -> std::optional<int> {
        if (!*lfo) return std::nullopt;
        // An empty value is a value given, and refused as the panel refuses an empty box.
        o->rateGiven = rate->count() > 0;
        // --tempo follows the same rule, so a --tempo given empty is handed on as given rather
        // than dropped.
        o->tempoGiven = tempo->count() > 0;
        return RunLfo(VF1MIDI::Instance(), global->Ports(), *o);
    };
}

// find: the unit found by asking every MIDI device.
Runner AddFindCommand(CLI::App& app, std::shared_ptr<const GlobalOptions> global) {
    auto o = std::make_shared<FindOptions>();
    auto* find = app.add_subcommand(
        "find", "Find the unit: ask every MIDI Out device for its global settings on every device ID, "
                "listening on every MIDI In device");
    find->add_flag("--save", o->save, "Store the first unit found in the MIDI settings");
    find->add_flag("--json", o->json, "Print JSON");
    // Looks up the app-level --device-id, which AddGlobalOptions has to have added first. Run
    // calls it before building any group.
    CLI::Option* deviceId = app.get_option("--device-id");

    return [=]() -> std::optional<int> {
        if (!*find) return std::nullopt;
        // The ID asked first: --device-id, else the MIDI settings' own.
        if (deviceId->count() > 0) o->deviceId = global->deviceId;
        return RunFind(VF1MIDI::Instance(), *o);
    };
}

// archive: the patch archive (its commands are in ArchiveCommands).
Runner AddArchiveGroup(CLI::App& app, std::shared_ptr<const GlobalOptions> global) {
    // AddArchiveCommands registers the archive commands and hands back a runner. It is given the
    // archive path and device ID only when called, after parsing.
    auto run = AddArchiveCommands(app);
    return [=]() { return run({global->archive, global->deviceId}); };
}

// map: controllers mapped to parameters, and the bridge from a controller to the unit.
Runner AddMapGroup(CLI::App& app, std::shared_ptr<const GlobalOptions> global) {
    auto run = AddMapCommands(app);
    // The unit's MIDI object is passed as a function, so VF1MIDI::Instance is called only where
    // the map code calls that function.
    return [=]() { return run({[]() -> VF1MIDI& { return VF1MIDI::Instance(); }, global->Ports()}); };
}

// The tool, once the message handler is in place.
int Run(int argc, char** argv) {
    CLI::App app{"Quellin: patch editor and librarian for the BOSS VF-1.", "quellin-cli"};
    // Exactly one top-level command must be given; a command line with none is a parse error.
    app.require_subcommand(1);
    // Has to come first: AddFindCommand looks up --device-id on the app.
    const auto global = AddGlobalOptions(app);
    // The order sets which runner is asked first, and the first runner to give a status ends the
    // run.
    const std::vector<Runner> groups = {AddPatchCommands(app, global),  AddBankCommands(app, global),
                                        AddDesignCommands(app, global), AddDeviceCommands(app, global),
                                        AddEmulateCommand(app, global), AddLfoCommand(app, global),
                                        AddArchiveGroup(app, global),   AddFindCommand(app, global),
                                        AddMapGroup(app, global)};

    try {
        // Fills the bound fields. Apart from callbacks such as --tempo's, no command code runs
        // during parsing.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Help and version are not failures: CLI11's exit prints them and gives back its own
        // status.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // exit prints the parse error. The status it returns is dropped in favour of kExitUsage.
        app.exit(e);
        return kExitUsage;
    }

    // Done after parsing and before any runner, so a refused --settings stops every command, even
    // one such as new that never touches MIDI.
    const VF1Settings::Location settings = VF1Settings::Locate(global->settings);
    if (!settings.refusal.empty()) {
        std::fprintf(stderr, "quellin-cli: --settings: %s\n", settings.refusal.c_str());
        return kExitUsage;
    }
    // A settings file passed over is said once, by the command that reads the settings.
    VF1Settings::SetPath(settings.path, settings.notice);
    try {
        // A runner gives nothing unless its command was chosen, so the loop stops at the group
        // that owns the command.
        for (const Runner& run : groups)
            if (const std::optional<int> status = run()) return *status;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "quellin-cli: %s\n", e.what());
        return kExitUsage;
    } catch (const OperationFailed&) {
        // Nothing is printed here; any message was shown before the throw.
        return kExitFailed;
    }
    // Reached only when no runner gave a status.
    return kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    OpenMissingStandardStreams();
    // Every message, whatever its style, goes to stderr on a line of its own.
    SetMessageHandler([](const std::string& text, MessageStyle) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return 1;
    });
    // Whatever goes wrong below ends the run with a message and status 1, never an abort.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quellin-cli: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quellin-cli: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "quellin-cli: unexpected failure\n");
    }
    // Every caught exception falls through to this one status.
    return kExitFailed;
}
