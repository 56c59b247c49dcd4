#pragma once

#include <QQuickImageProvider>

namespace Tivor::Gui {

// "image://tinted/<colour>/<image url>": the image's shape filled with one colour, drawn with
// the raster engine so that it shows with every scene-graph backend.
class TintedImageProvider : public QQuickImageProvider {
public:
    static constexpr const char* Name = "tinted";

    TintedImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The local or resource path an image url of the look settings names; empty for others.
    static QString localPath(const QString& url);
};

} // namespace Tivor::Gui
