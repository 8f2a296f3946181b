// The program's icons, drawn from the SVG files built into the program
// (resources/icons, one file per icon name in lower case).
#pragma once

#include <QIcon>
#include <string>

// The icon of that name, letter case ignored; a null icon when there is none.
QIcon IconNamed(const std::string &name);
