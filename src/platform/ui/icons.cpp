// Icons rendered from their SVG files at the sizes buttons and icon
// controls ask for, so they stay sharp from 16 to 48 pixels.
#include "platform/ui/icons.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <cctype>
#include <map>
#include <memory>

namespace {

// An icon's drawing, read the first time the icon is painted: a run
// without a display never paints its buttons, and so never loads the SVG
// renderer (Qt's own icon engine for SVG files, a plugin).
class LazySvg {
public:
  explicit LazySvg(QString path) : path_(std::move(path)) {}
  const QIcon &Drawing() {
    if (drawing_.isNull())
      drawing_ = QIcon(path_);
    return drawing_;
  }

private:
  QString path_;
  QIcon drawing_;
};

class SvgIconEngine : public QIconEngine {
public:
  explicit SvgIconEngine(std::shared_ptr<LazySvg> svg) : svg_(std::move(svg)) {}
  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
             QIcon::State) override {
    if (mode == QIcon::Disabled)
      painter->setOpacity(0.35);
    svg_->Drawing().paint(painter, rect);
  }
  QPixmap pixmap(const QSize &size, QIcon::Mode mode,
                 QIcon::State state) override {
    QPixmap image(size);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return image;
  }
  QIconEngine *clone() const override { return new SvgIconEngine(svg_); }

private:
  std::shared_ptr<LazySvg> svg_;
};

} // namespace

QIcon IconNamed(const std::string &name) {
  static std::map<std::string, std::shared_ptr<LazySvg>> known;
  std::string key;
  for (char c : name)
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto found = known.find(key);
  if (found == known.end()) {
    QString path = QString::fromStdString(":/icons/" + key + ".svg");
    if (!QFile::exists(path))
      return QIcon();
    found = known.emplace(key, std::make_shared<LazySvg>(path)).first;
  }
  return QIcon(new SvgIconEngine(found->second));
}
