#pragma once
// A list's header whose section is narrower than its title shows the
// title's start and "…", whatever its alignment: a right-aligned title
// would otherwise lose its first letters.

class QHeaderView;

void ElideHeaderLabels(QHeaderView* header);
