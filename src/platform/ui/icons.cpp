// Icons rendered from their SVG files at the sizes buttons and icon
// controls ask for, so they stay sharp from 16 to 48 pixels.
#include "platform/ui/icons.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <cctype>
#include <map>
#include <memory>

namespace {

class SvgIconEngine : public QIconEngine {
public:
  explicit SvgIconEngine(std::shared_ptr<QSvgRenderer> renderer)
      : renderer_(std::move(renderer)) {}
  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
             QIcon::State) override {
    if (mode == QIcon::Disabled)
      painter->setOpacity(0.35);
    renderer_->render(painter, rect);
  }
  QPixmap pixmap(const QSize &size, QIcon::Mode mode,
                 QIcon::State state) override {
    QPixmap image(size);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return image;
  }
  QIconEngine *clone() const override { return new SvgIconEngine(renderer_); }

private:
  std::shared_ptr<QSvgRenderer> renderer_;
};

} // namespace

QIcon IconNamed(const std::string &name) {
  static std::map<std::string, std::shared_ptr<QSvgRenderer>> loaded;
  std::string key;
  for (char c : name)
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto found = loaded.find(key);
  if (found == loaded.end()) {
    QString path = QString::fromStdString(":/icons/" + key + ".svg");
    if (!QFile::exists(path))
      return QIcon();
    auto renderer = std::make_shared<QSvgRenderer>(path);
    if (!renderer->isValid())
      return QIcon();
    found = loaded.emplace(key, renderer).first;
  }
  return QIcon(new SvgIconEngine(found->second));
}
