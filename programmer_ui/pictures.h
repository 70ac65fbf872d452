#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace pravix {

// The window's button pictures, drawn here rather than shipped as bitmaps so that
// they stay sharp at any scale.

// A word picture for the memory and automatic-sequence buttons, 200 by 32 logical pixels.
QPixmap WordPicture(const QString& words, const QColor& ink);

enum class ChipMark { Erase, Write, Read, Verify };
// A chip with the mark of its job: a red cross, a blue arrow in, a green arrow out,
// a magnifying glass.
QIcon ChipIcon(ChipMark mark);
QIcon FolderIcon();
// The program's own icon: a chip on a download cable's plug.
QIcon ProgramIcon();

}  // namespace pravix
