#pragma once
// What a transfer needs from whoever waits on a person: the receive-patch and receive-bank
// dialogs and the bank-send progress. The window implements it with its dialogs; the link to the
// unit with its ticket (the tool's wait on the byte count is a reception's end rule there).

#include <string>

#include "midi/SysExMessages.h"
#include "model/Report.h"
#include "model/SysEx.h"

class VF1MIDI;

class TransferDialogs {
  public:
    virtual ~TransferDialogs() = default;
    // Sends the patch request (VF1MIDI::RequestPatch) and shows the growing byte count until the
    // user loads or cancels; true for Load.
    virtual bool RunReceivePatch(VF1MIDI& midi, PatchTarget target) = 0;
    // Shows the growing byte count of a bank dump started on the unit; true for Load.
    virtual bool RunReceiveBank(VF1MIDI& midi, int expectedBytes) = 0;
    // Bank send progress: patchesSent grows between Update calls; the user may set cancel.
    virtual void BeginSendBank(const int& patchesSent, bool& cancel) = 0;
    virtual void UpdateSendBank() = 0;
    virtual void EndSendBank() = 0;
};

// How far a bank send has come, as the progress dialog and the tool show it: "57 / 202".
inline std::string BankSendProgress(int patchesSent) {
    return Format("%d / %d", patchesSent, kPatchCount);
}

// The MIDI LFO, which shares the output device with the SysEx transfers.
class LfoControl {
  public:
    virtual ~LfoControl() = default;
    virtual bool IsRunning() = 0;
    virtual void Stop() = 0;
    virtual bool StreamBusy() = 0;
};
