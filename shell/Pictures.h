#pragma once
// The program's own pictures (":/pictures/..."): the icon and the start-up
// picture. Call before the first use from a static library.

void InitPictureResources();
