#include "help_window/about.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QPixmap>

#include "form_kit/dialog_window.h"
#include "form_kit/fonts.h"
#include "form_kit/form_controls.h"
#include "form_kit/twips.h"
#include "help_window/help_resources.h"

namespace kld {

namespace {

// What the text keeps clear of the window's edges, in twips.
constexpr int kTextMargin = 120;

// A label that sizes itself to its text and stays centred on the place the layout gives it.
void CentreOnLayoutPlace(QLabel& label, int left, int top, int width, int height) {
    const QRect place = TwipsRect({left, top, width, height});
    label.adjustSize();
    label.move(place.center().x() - label.width() / 2, place.top());
}

}  // namespace

// The program is installed in <prefix>/bin and its documents in <prefix>/share/doc/..., so
// the folder is found from the program's own place, wherever the prefix is.
QString About::InstalledGuideFolder() {
    const QDir folder(QCoreApplication::applicationDirPath() +
                      QStringLiteral("/" KLD_DOC_DIR_FROM_PROGRAM));
    if (!folder.exists(QStringLiteral("README.md"))) {
        return {};
    }
    return QDir::cleanPath(folder.absolutePath());
}

About::About(QWidget* parent, const QString& guideFolder) : QDialog(parent) {
    LoadHelpWindowResources();
    setWindowTitle(QStringLiteral("About KLD5310 & KLD5312 Test Bench"));
    FixDialogWindow(*this, 4308, 2040);
    setFont(FormDefaultFont());
    CentreOnScreen(*this);

    auto* imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(QPixmap(QStringLiteral(":/help_window/about_logo.bmp")));
    // The bitmap is shown at its own size, whatever the twips of the screen.
    imgLogo->setGeometry(QRect(TwipsRect({1200, 120, 0, 0}).topLeft(), imgLogo->pixmap().size()));

    const QFont font = MsSansSerifFont(9.6);
    const QString caption = guideFolder.isEmpty()
                                ? QStringLiteral("Guide: README.md in the source folder")
                                : "Guide: " + guideFolder;
    // A folder too long for the window is shortened in its middle, where its two ends still
    // tell which it is; the tool tip holds the whole path.
    const int room = width() - 2 * TwipsToPixels(kTextMargin);
    QLabel* lblWebsite =
        AddLabel(*this, "lblWebsite", QFontMetrics(font).elidedText(caption, Qt::ElideMiddle, room),
                 {960, 360, 2172, 240}, font, Qt::AlignHCenter);
    lblWebsite->setToolTip(guideFolder.isEmpty() ? QString() : guideFolder + "/README.md");
    lblWebsite->setTextInteractionFlags(Qt::TextSelectableByMouse);
    CentreOnLayoutPlace(*lblWebsite, 960, 360, 2172, 240);

    QLabel* lblProgramTitle =
        AddLabel(*this, "lblProgramTitle",
                 QStringLiteral("KLD5310 and KLD5312 Test Bench v") + QStringLiteral(KLD_VERSION),
                 {348, 720, 3636, 240}, font, Qt::AlignHCenter);
    QPalette magenta = lblProgramTitle->palette();
    magenta.setColor(QPalette::WindowText, QColor(255, 0, 255));
    lblProgramTitle->setPalette(magenta);
    CentreOnLayoutPlace(*lblProgramTitle, 348, 720, 3636, 240);

    QLabel* lblCopyright = AddLabel(
        *this, "lblCopyright", QStringLiteral("Free test bench for KLD5310/KLD5312 driver chains"),
        {528, 1200, 3228, 192}, QDialog::font(), Qt::AlignHCenter);
    CentreOnLayoutPlace(*lblCopyright, 528, 1200, 3228, 192);

    FocusButton* cmdOk = AddButton(*this, "cmdOk", QStringLiteral("OK"), {1680, 1560, 972, 372});
    cmdOk->setDefault(true);
    cmdOk->MakeCancelButton();
    cmdOk->setFocus();
    connect(cmdOk, &QPushButton::clicked, this, &About::cmdOK_Click);
}

void About::cmdOK_Click() { close(); }

}  // namespace kld
