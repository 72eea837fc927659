/*
 * Shows a fixed-size dialog with one caption field and an OK button. The dialog closes only after
 * OK has stored a caption that is not blank in Module1::gString. With no close box, a blank entry
 * just brings up a message and leaves the dialog open for another try.
 */
#include "depthmap/frmTextTool.h"

#include "shell/Module1Globals.h"
#include "shell/Module1Services.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frmTextTool* frmTextTool::instance()
{
    return implicitInstance<frmTextTool>();
}

frmTextTool::frmTextTool()
{
    setWindowTitle(QStringLiteral("Text Tool Caption"));
    setCloseBox(false);
    setMinimizeBox(false);
    setMaximizeBox(false);
    setFixedContentSize(356, 90);

    StaticText1 = place(new QLabel(QStringLiteral("Caption:")), QStringLiteral("StaticText1"), 21, 14, 58, 20);
    StaticText1->setFont(designFont(12));
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    EditField1 = place(new QLineEdit, QStringLiteral("EditField1"), 83, 14, 253, 22);
    EditField1->setFont(designFont(12));

    PushButton1 = place(new QPushButton(QStringLiteral("&OK")), QStringLiteral("PushButton1"), 256, 52, 80, 22);
    setDefaultButton(PushButton1);
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });

    EditField1->setFocus();
}

void frmTextTool::PushButton1_Action()
{
    // Trimming first means a caption made only of spaces counts as empty, and the stored caption
    // has no leading or trailing blanks.
    const QString caption = EditField1->text().trimmed();
    if (caption.isEmpty()) {
        Module1::ShowMessageBox(QStringLiteral("Please enter a caption for the text tool."), 0);
        return;
    }
    Module1::gString = caption;
    close();
}
