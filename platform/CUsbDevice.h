#pragma once
// The report stream of the photic stimulator, the receivers and the patient
// button: the caller polls for a batch of input reports and takes them
// from the buffer; a write that does not go out leaves the device open.

#include "platform/CHidStream.h"

class CUsbDevice : public CHidStream
{
public:
    using CHidStream::CHidStream;

    /// Sends the 64 bytes of \a payload as report 0; true when it went out
    /// within the limit. A failed write leaves the open flag alone.
    bool Write(const BYTE* payload);

    /// Without waiting: the bytes of the batch in the buffer (64 for each
    /// report), 0 when none came. A batch stays until StartRead. A lost
    /// device drops the open flag; what was read before still comes.
    int Poll();
    /// The batch: payloads of 64 bytes back to back.
    const BYTE* GetBuffer() const { return Batch(); }
};
