#include "ui/resources.h"

#include <QApplication>
#include <QPixmap>

// The pictures are compiled into a static library, whose resource registration
// the linker would drop unless something refers to it.
static void RegisterImageResources() { Q_INIT_RESOURCE(images); }

namespace pelorus::ui {

void Resources::Load() {
    RegisterImageResources();
    for (ImageId id : kAllImages) {
        const QString base = QStringLiteral(":/images/%1").arg(static_cast<int>(id));
        QIcon icon;
        icon.addPixmap(QPixmap(base + QStringLiteral(".png")));
        QPixmap sharp(base + QStringLiteral("@2x.png"));
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2.0);  // for high-density screens
            icon.addPixmap(sharp);
        }
        images_[id] = icon;
    }
    QIcon appIcon;
    for (int size : {16, 32, 48, 256}) {
        appIcon.addPixmap(QPixmap(QStringLiteral(":/images/app-%1.png").arg(size)));
    }
    QApplication::setWindowIcon(appIcon);
    for (const FontEntry& entry : kFonts) {
        fonts_[entry.id] = QFont(QLatin1String(entry.family), entry.points);
    }
}

}  // namespace pelorus::ui
