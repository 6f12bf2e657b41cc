#pragma once
// The repair of an older record whose chunk list was lost while its samples
// remain in the "Data" stream: the user picks a record made with the same
// settings, and one chunk like its first is rebuilt over all the samples.

class CLegacyContent;
class CLegacyReadContext;

/// Offers the repair when \a content has no frames but a non-empty "Data"
/// stream, unless the read is quiet. False when the repair failed after
/// telling the user so; true when it succeeded, was declined or was not
/// needed.
bool RepairLegacyRecord(CLegacyContent& content, CLegacyReadContext& context);
