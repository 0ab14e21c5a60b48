// Draws the application mark (a ring around a core) at the icon sizes the
// bundle needs. The same geometry is kept in assets/icons/murvane.svg.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <cstdio>

namespace {

QImage draw_mark(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The geometry below is drawn on a 128-unit canvas, and this scale maps it to each output size:
  // 0.25 for the 32-pixel file and 2 for the 256-pixel one.
  painter.scale(size / 128.0, size / 128.0);

  // Rounded tile.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x1b, 0x1d, 0x2e));
  painter.drawRoundedRect(QRectF(4, 4, 120, 120), 28, 28);

  // Ring.
  QPen ring(QColor(0x7c, 0x8c, 0xff));
  ring.setWidthF(12);
  painter.setPen(ring);
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on radius 38, so a 12-unit stroke covers radii 32 to 44 and stays inside
  // the tile's 60-unit half-width.
  painter.drawEllipse(QPointF(64, 64), 38, 38);

  // Core.
  QRadialGradient glow(QPointF(58, 58), 22);
  // The gradient's centre sits 6 units up and left of the core, so the lightest spot is
  // off-centre.
  glow.setColorAt(0, QColor(0xff, 0xff, 0xff));
  glow.setColorAt(1, QColor(0xb8, 0xc2, 0xff));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(QPointF(64, 64), 16, 16);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  // The Qt application is built first because it takes out Qt's own command-line options and
  // lowers argc. The count checked here is what remains.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <icons folder>\n", argv[0]);
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  const std::pair<const char*, int> outputs[] = {
      {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  for (const auto& [name, size] : outputs) {
    // The first failed write ends the run with status 1, and any files already written stay in
    // place.
    if (!draw_mark(size).save(folder.filePath(QString::fromLatin1(name)), "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", name);
      return 1;
    }
  }
  return 0;
}
