/*
 * Turns an id made of a colour and an image url into a picture with the image's transparency and
 * that one colour. localPath maps the url to a path that QImageReader can open, and requestImage
 * splits the id, reads, scales and repaints. What cannot be resolved or read ends as a null image.
 */
#include "TintedImageProvider.h"

#include <QColor>
#include <QImageReader>
#include <QPainter>
#include <QUrl>

namespace Tivor::Gui {

TintedImageProvider::TintedImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString TintedImageProvider::localPath(const QString& url)
{
    if (url.startsWith(QLatin1String("qrc:"))) {
        // "qrc:/images/a.svg" becomes ":/images/a.svg", the form Qt's file classes open.
        return QLatin1Char(':') + QUrl(url).path();
    }
    if (url.startsWith(QLatin1String(":/"))) {
        return url;
    }
    const QUrl parsed(url);
    return parsed.isLocalFile() ? parsed.toLocalFile() : QString();
}

QImage TintedImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // The colour may be "#rrggbb" (sent percent-encoded) or a name; the image url follows it.
    const int slash = id.indexOf(QLatin1Char('/'));
    const QColor colour(QUrl::fromPercentEncoding(id.left(slash).toUtf8()));
    const QString path = localPath(QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8()));
    QImageReader reader(path);
    // Without a slash, left(-1) and mid(0) both yield the whole id, so that case is refused here.
    if (slash < 0 || !colour.isValid() || path.isEmpty()) {
        return {};
    }
    if (requestedSize.width() > 0 && requestedSize.height() > 0 && reader.size().isValid()) {
        // The proportions are kept: a 100x50 image asked for at 64x64 is read at 64x32, and that
        // is the size reported.
        reader.setScaledSize(reader.size().scaled(requestedSize, Qt::KeepAspectRatio));
    }
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    QPainter painter(&image);
    // SourceIn multiplies the fill by the alpha already there, so clear pixels stay clear and soft
    // edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    if (size != nullptr) {
        *size = image.size();
    }
    return image;
}

} // namespace Tivor::Gui
