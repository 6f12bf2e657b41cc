#pragma once
// Each test of a process starts on an empty settings store, as it would in
// a process of its own, so that tests do not depend on the order they run in.

namespace vmtest {

// Empties the store before every test (its file removed, the tree reloaded).
void GiveEachTestAFreshStore();

} // namespace vmtest
