#include "programmer_ui/pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace pravix {
namespace {

constexpr qreal kRatio = 2.0;  // drawn at twice the size, for high-density screens

QPixmap Canvas(int width, int height) {
    QPixmap pixmap(static_cast<int>(width * kRatio), static_cast<int>(height * kRatio));
    pixmap.setDevicePixelRatio(kRatio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A chip of the size of a 32-pixel icon, body on the left two thirds so the mark fits.
void DrawChip(QPainter& p) {
    p.setPen(QPen(QColor(120, 128, 140), 1.4));
    for (int i = 0; i < 4; ++i) {
        const qreal y = 9 + i * 4.5;
        p.drawLine(QPointF(2, y), QPointF(6, y));
        p.drawLine(QPointF(20, y), QPointF(24, y));
    }
    QLinearGradient body(0, 5, 0, 27);
    body.setColorAt(0, QColor(84, 90, 104));
    body.setColorAt(1, QColor(40, 44, 54));
    p.setPen(QPen(QColor(30, 32, 40), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(5.5, 5.5, 15, 21), 2, 2);
    p.setBrush(QColor(150, 156, 170));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(9, 9), 1.3, 1.3);
}

void DrawArrow(QPainter& p, const QColor& colour, bool up) {
    QPainterPath arrow;
    if (up) {
        arrow.moveTo(25, 9);
        arrow.lineTo(31, 17);
        arrow.lineTo(27.5, 17);
        arrow.lineTo(27.5, 27);
        arrow.lineTo(22.5, 27);
        arrow.lineTo(22.5, 17);
        arrow.lineTo(19, 17);
    } else {
        arrow.moveTo(25, 29);
        arrow.lineTo(31, 21);
        arrow.lineTo(27.5, 21);
        arrow.lineTo(27.5, 11);
        arrow.lineTo(22.5, 11);
        arrow.lineTo(22.5, 21);
        arrow.lineTo(19, 21);
    }
    arrow.closeSubpath();
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    p.drawPath(arrow);
}

}  // namespace

QPixmap WordPicture(const QString& words, const QColor& ink) {
    constexpr int kWidth = 200;
    constexpr int kHeight = 32;
    QPixmap pixmap = Canvas(kWidth, kHeight);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(20);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(font);
    const QRectF box(0, 0, kWidth, kHeight);
    // A soft shadow lifts the word off a light button face.
    p.setPen(QColor(0, 0, 0, 40));
    p.drawText(box.translated(1, 1), Qt::AlignCenter, words);
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter, words);
    return pixmap;
}

QIcon ChipIcon(ChipMark mark) {
    QPixmap pixmap = Canvas(32, 32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    DrawChip(p);
    switch (mark) {
    case ChipMark::Erase: {
        p.setPen(QPen(QColor(214, 38, 38), 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(20, 15), QPointF(29, 26));
        p.drawLine(QPointF(29, 15), QPointF(20, 26));
        break;
    }
    case ChipMark::Write: DrawArrow(p, QColor(40, 100, 220), false); break;
    case ChipMark::Read: DrawArrow(p, QColor(40, 170, 70), true); break;
    case ChipMark::Verify: {
        p.setPen(QPen(QColor(70, 70, 80), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(26.5, 24.5), QPointF(30.5, 29.5));
        p.setPen(QPen(QColor(70, 70, 80), 1.8));
        p.setBrush(QColor(210, 232, 255, 210));
        p.drawEllipse(QPointF(22.5, 19.5), 6, 6);
        break;
    }
    }
    return QIcon(pixmap);
}

QIcon FolderIcon() {
    QPixmap pixmap = Canvas(32, 32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath back;
    back.moveTo(3, 8);
    back.lineTo(12, 8);
    back.lineTo(15, 11);
    back.lineTo(28, 11);
    back.lineTo(28, 26);
    back.lineTo(3, 26);
    back.closeSubpath();
    p.setPen(QPen(QColor(176, 128, 30), 1));
    p.setBrush(QColor(230, 178, 60));
    p.drawPath(back);
    p.setBrush(QColor(250, 250, 250));
    p.setPen(QPen(QColor(170, 170, 170), 0.8));
    p.drawRect(QRectF(7, 9.5, 17, 10));
    QPainterPath front;
    front.moveTo(3, 26);
    front.lineTo(7, 14);
    front.lineTo(31, 14);
    front.lineTo(28, 26);
    front.closeSubpath();
    QLinearGradient face(0, 14, 0, 26);
    face.setColorAt(0, QColor(255, 214, 102));
    face.setColorAt(1, QColor(240, 186, 60));
    p.setPen(QPen(QColor(176, 128, 30), 1));
    p.setBrush(face);
    p.drawPath(front);
    return QIcon(pixmap);
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 32.0, size / 32.0);
        QLinearGradient back(0, 0, 0, 32);
        back.setColorAt(0, QColor(96, 128, 210));
        back.setColorAt(1, QColor(48, 72, 150));
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        p.translate(3, 0);
        DrawChip(p);
        DrawArrow(p, QColor(255, 208, 64), false);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace pravix
