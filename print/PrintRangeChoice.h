#pragma once
// Which range kinds the print dialog offers and which it starts on: the
// selection only when there is one, the spectral analysis only while its
// window is shown. The last kind chosen (except the selection) is kept in
// "PrintDlg_Window"/"Range"; a kept kind that is not offered now gives way
// to the default kind.

/// 3 while the analysis is shown, else 1 with a selection, else 2.
int DefaultRangeKind(bool selection, bool analysis);
bool IsRangeKindAvailable(int kind, bool selection, bool analysis);
/// The kind the dialog shows first for \a initial: the selection stays,
/// any other gives way to the stored one, unless that is not offered.
int RestoreRangeKind(int initial, bool selection, bool analysis);
/// Keeps \a kind for the next time, unless it is the selection.
void StoreRangeKind(int kind);
/// The page layout a kind prints with: the analysis type's for the
/// analysis, else 0.
int LayoutOfRangeKind(int kind, int analysisType);
