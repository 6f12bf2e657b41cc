#pragma once
// The report stream of an amplifier: input reports handed out one by one
// from batches, and output reports whose failure counts as a lost device.

#include "platform/CHidStream.h"

class CHidDevice : public CHidStream
{
public:
    /// The longest WaitReports waits for a report.
    static constexpr int kWaitMs = 2000;

    using CHidStream::CHidStream;

    /// Sends the 64 bytes of \a payload as report 0. A report that did not
    /// go out within the limit drops the open flag. True when it went out.
    bool Write(const BYTE* payload);

    /// The number of reports of the current batch, waiting up to kWaitMs
    /// (or until Interrupt) for the first when there are none yet. A lost
    /// device drops the open flag; what was read before still comes.
    int WaitReports();
    /// The payload of the next report of the batch, waiting for a batch
    /// when none is held. Null when the batch is used up, which starts
    /// the next read, or when no report came: the caller then asks again
    /// for the next batch. The payload stays valid until the next call.
    const BYTE* NextReport();
};
