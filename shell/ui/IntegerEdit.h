#pragma once
// Reading a whole number from a settings page's edit, as the pages' data
// exchange does: anything else is refused with a message in the user's
// language, and the edit gets the focus with its text selected.

class QLineEdit;

/// The whole number \a edit holds, into \a value; false (and \a value
/// untouched) after the message when it holds none or one outside
/// \a minimum .. \a maximum.
bool ReadIntegerEdit(QLineEdit* edit, int& value);
bool ReadIntegerEdit(QLineEdit* edit, int& value, int minimum, int maximum);
