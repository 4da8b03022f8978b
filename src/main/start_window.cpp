#include "main/start_window.h"

#include "ui/ui_utils/png_file.h"
#include "ui/ui_utils/screen_utils.h"
#include "ui/ui_utils/theme.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The welcome screen's logo box: 340 x 60 design units.
const QSize logoBox(int(std::lround(ScreenUtils::du(340))), int(std::lround(ScreenUtils::du(60))));

// The logo as the welcome screen draws it: the asset for the window's scale, filling its box.
QPixmap loadLogo(const QString& assetFolder, qreal devicePixelRatio) {
    const QString file =
        PngFile::forScale(assetFolder + QStringLiteral("/images/logo_main"), devicePixelRatio);
    if (!QFileInfo::exists(file)) return {};
    QImage image = PngFile::read(file);
    if (image.isNull()) return {};
    QPixmap scaled =
        QPixmap::fromImage(std::move(image))
            .scaled(logoBox * devicePixelRatio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(devicePixelRatio);
    return scaled;
}

} // namespace

StartWindow::StartWindow(const QString& assetFolder)
    : m_assetFolder(assetFolder.isEmpty() ? QCoreApplication::applicationDirPath() +
                                                QStringLiteral("/../share/ombrix/assets")
                                          : assetFolder) {
    setObjectName(QStringLiteral("startWindow"));
    setWindowTitle(QString());
    resize(windowSize);
    // The welcome screen's column: the logo's box in the middle, a problem under it.
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    m_logoBox = new QWidget(this);
    m_logoBox->setFixedSize(logoBox);
    column->addWidget(m_logoBox, 0, Qt::AlignCenter);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("startProblem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setAlignment(Qt::AlignCenter);
    QPalette palette = m_problem->palette();
    palette.setColor(QPalette::WindowText, Theme::error);
    m_problem->setPalette(palette);
    m_problem->hide();
    column->addWidget(m_problem);
    column->addStretch(1);
}

void StartWindow::contentShown() {
    m_covered = true;
    m_logo = QPixmap();
    // Under the screens now: out of the Tab order and of what assistive clients read.
    m_logoBox->hide();
}

void StartWindow::showProblem(const QString& text) {
    m_problem->setText(text);
    m_problem->show();
}

void StartWindow::paintEvent(QPaintEvent*) {
    if (m_covered) return;
    if (m_logoRatio != devicePixelRatioF()) {
        m_logoRatio = devicePixelRatioF();
        m_logo = loadLogo(m_assetFolder, m_logoRatio);
    }
    QPainter painter(this);
    painter.fillRect(rect(), Theme::white);
    if (!m_logo.isNull()) painter.drawPixmap(m_logoBox->geometry().topLeft(), m_logo);
    if (!m_painted) {
        m_painted = true;
        // Queued: the rest of this frame is painted and flushed first.
        QMetaObject::invokeMethod(this, &StartWindow::firstFrameShown, Qt::QueuedConnection);
    }
}
